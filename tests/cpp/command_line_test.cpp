#include "core/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantelo {
namespace {

using Action = CommandLine::Action;

CommandLine parse(std::vector<const char*> args) {
  args.insert(args.begin(), "vantelo");
  return parse_command_line(args);
}

TEST(CommandLine, TakesOnlyItsOwnOptions) {
  struct Case {
    std::vector<const char*> args;
    Action action;
    const char* error;
  };
  const Case cases[] = {
      {{}, Action::run, ""},
      {{"--help"}, Action::help, ""},
      {{"-h"}, Action::help, ""},
      {{"--version"}, Action::version, ""},
      {{"--help", "--remote-debugging-port=9222"}, Action::help, ""},
      // Qt's and Chromium's switches, in every spelling they read.
      {{"--remote-debugging-port=9222"}, Action::refuse, "unknown option \"--remote-debugging-port=9222\""},
      {{"--remote-debugging-port", "9222"}, Action::refuse, "unknown option \"--remote-debugging-port\""},
      {{"-platform", "xcb"}, Action::refuse, "unknown option \"-platform\""},
      {{"--platform=offscreen"}, Action::refuse, "unknown option \"--platform=offscreen\""},
      {{"--no-sandbox"}, Action::refuse, "unknown option \"--no-sandbox\""},
      {{"--version", "--foo"}, Action::refuse, "unknown option \"--foo\""},
      {{"--foo", "--help"}, Action::refuse, "unknown option \"--foo\""},
      {{"--Version"}, Action::refuse, "unknown option \"--Version\""},
      {{"--help=1"}, Action::refuse, "unknown option \"--help=1\""},
      {{"vantelo:app/index.html"}, Action::refuse, "unexpected argument \"vantelo:app/index.html\""},
      {{"-"}, Action::refuse, "unexpected argument \"-\""},
      {{""}, Action::refuse, "unexpected argument \"\""},
  };
  for (const auto& c : cases) {
    const std::string shown = c.args.empty() ? "(none)" : c.args.front();
    const CommandLine line = parse(c.args);
    EXPECT_EQ(line.action, c.action) << shown;
    EXPECT_EQ(line.error, c.error) << shown;
  }
}

TEST(CommandLine, AnEmptyArgvRuns) { EXPECT_EQ(parse_command_line({}).action, Action::run); }

TEST(CommandLine, HelpNamesTheRelayAndVersionTheCommit) {
  const std::string help = usage_text("wss://relay.example.org");
  EXPECT_TRUE(help.starts_with("Usage: vantelo [OPTIONS]\n")) << help;
  EXPECT_NE(help.find("\nRelay: wss://relay.example.org\n"), std::string::npos) << help;
  EXPECT_EQ(version_text("1.2.3", "abc1234+"), "Vantelo 1.2.3 (abc1234+)\n");
}

}  // namespace
}  // namespace vantelo
