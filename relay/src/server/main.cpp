/*
 * Parses the command line and runs the server: help and version print to stdout and exit 0, a bad
 * option prints to stderr and exits 2, an escaping exception is logged and exits 1, and otherwise
 * run_server's result is the exit status.
 */
#include "../core/options.hpp"
#include "log.hpp"
#include "server.hpp"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#ifndef VANTELO_VERSION
#define VANTELO_VERSION "0.0.0"
#endif

int main(int argc, char** argv) {
  using namespace vantelo::relay;
  std::vector<std::string_view> args(argv + 1, argv + argc);
  auto parsed = parse_options(args);
  if (std::holds_alternative<ShowHelp>(parsed)) {
    std::fputs(help_text().c_str(), stdout);
    return 0;
  }
  if (std::holds_alternative<ShowVersion>(parsed)) {
    std::puts("vantelo-relay " VANTELO_VERSION);
    return 0;
  }
  if (auto* error = std::get_if<OptionError>(&parsed)) {
    std::fprintf(stderr, "vantelo-relay: %s\n", error->message.c_str());
    return 2;
  }
  try {
    return run_server(std::get<Options>(parsed));
  } catch (const std::exception& e) {
    log::error(std::string("fatal: ") + e.what());
    return 1;
  }
}
