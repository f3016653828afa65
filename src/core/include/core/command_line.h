#pragma once
// The program's own command line. Qt and Chromium read switches from argv
// (--remote-debugging-port would open every page, and with it every command,
// to any local process), so the program takes only the options below and
// hands Qt nothing but its own name.
#include <span>
#include <string>
#include <string_view>

#include "core/instance_protocol.h"

namespace vantelo {

struct CommandLine {
  // `send` hands `verb` to the running instance and ends; it never starts one.
  enum class Action { run, help, version, send, refuse };
  Action action = Action::run;
  InstanceVerb verb = InstanceVerb::raise;
  // Why the command line was refused, for people; empty unless refused.
  std::string error;
};

// argv as main() gets it, the program name first.
CommandLine parse_command_line(std::span<const char* const> argv);

// The exit statuses of `vantelo --arm` and the other actions, and of a
// refused command line.
namespace exit_status {
inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;  // could not be done: refused, no answer, no settings folder
inline constexpr int kUsage = 2;
inline constexpr int kNotRunning = 3;
}  // namespace exit_status

// What --help prints; `relay_url` is the relay this build talks to.
std::string usage_text(std::string_view relay_url);
// What --version prints: "Vantelo {version} ({commit})".
std::string version_text(std::string_view version, std::string_view commit);

}  // namespace vantelo
