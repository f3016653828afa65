/*
 * Checks how parse_command_line turns an argv into an action, an error text and an instance verb,
 * and checks the help and version texts. The parser accepts only its own exact, case-sensitive
 * options. Every other switch, including the ones other toolkits read, is refused as unknown. Any
 * non-option word is an unexpected argument, and so are "-" and "".
 */
#include "core/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantelo {
namespace {

using Action = CommandLine::Action;

// Puts a program name in argv[0], so each case lists only the real arguments.
CommandLine parse(std::vector<const char*> args) {
  args.insert(args.begin(), "vantelo");
  return parse_command_line(args);
}

TEST(CommandLine, TakesOnlyItsOwnOptions) {
  // The verb defaults to raise, so cases that send nothing still expect raise.
  struct Case {
    std::vector<const char*> args;
    Action action;
    const char* error;
    InstanceVerb verb = InstanceVerb::raise;
  };
  // The table shows that a repeated option is accepted. --help wins over an action or an unknown
  // option that follows it, but an unknown option before --help is refused. Two different actions
  // are refused, and --version cannot be combined with any of them. An option with "=value"
  // attached counts as unknown.
  const Case cases[] = {
      {{}, Action::run, ""},
      {{"--arm"}, Action::send, "", InstanceVerb::arm},
      {{"--pulse"}, Action::send, "", InstanceVerb::pulse},
      {{"--escape"}, Action::send, "", InstanceVerb::escape},
      {{"--arm", "--arm"}, Action::send, "", InstanceVerb::arm},
      {{"--arm", "--help"}, Action::help, ""},
      // One action per run, and none with --version.
      {{"--arm", "--pulse"}, Action::refuse, "--arm and --pulse cannot be combined"},
      {{"--version", "--escape"}, Action::refuse, "--version and --escape cannot be combined"},
      {{"--pulse", "--version"}, Action::refuse, "--pulse and --version cannot be combined"},
      {{"--arm", "now"}, Action::refuse, "unexpected argument \"now\""},
      {{"--raise"}, Action::refuse, "unknown option \"--raise\""},
      {{"--ARM"}, Action::refuse, "unknown option \"--ARM\""},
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
    std::string shown;
    // Joins the arguments so that a failing case names its own argv.
    for (const char* arg : c.args) shown += std::string(arg) + " ";
    const CommandLine line = parse(c.args);
    EXPECT_EQ(line.action, c.action) << shown;
    EXPECT_EQ(line.error, c.error) << shown;
    EXPECT_EQ(line.verb, c.verb) << shown;
  }
}

// Even with no argv[0] at all, the program runs normally.
TEST(CommandLine, AnEmptyArgvRuns) { EXPECT_EQ(parse_command_line({}).action, Action::run); }

TEST(CommandLine, HelpNamesTheRelayAndVersionTheCommit) {
  // The usage text carries the relay address on a line of its own. The version text puts the
  // commit in parentheses after the version.
  const std::string help = usage_text("wss://relay.example.org");
  EXPECT_TRUE(help.starts_with("Usage: vantelo [OPTIONS]\n")) << help;
  EXPECT_NE(help.find("\nRelay: wss://relay.example.org\n"), std::string::npos) << help;
  EXPECT_EQ(version_text("1.2.3", "abc1234+"), "Vantelo 1.2.3 (abc1234+)\n");
}

}  // namespace
}  // namespace vantelo
