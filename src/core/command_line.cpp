/*
 * Parses argv into one action and builds the help and version texts. Arguments are checked in
 * order. Help returns at once, the three instance options and --version each set the action, and
 * anything else refuses the whole line with a message that names it. With no arguments the default
 * action, run, is kept.
 */
#include "core/command_line.h"

#include <optional>

namespace vantelo {
namespace {

// The options that act in the running instance, and the request each sends.
std::optional<InstanceVerb> action_option(std::string_view arg) {
  if (arg == "--arm") return InstanceVerb::arm;
  if (arg == "--pulse") return InstanceVerb::pulse;
  if (arg == "--escape") return InstanceVerb::escape;
  return std::nullopt;
}

}  // namespace

CommandLine parse_command_line(std::span<const char* const> argv) {
  CommandLine line;
  std::string_view chosen;
  for (size_t i = 1; i < argv.size(); ++i) {
    // A null argv entry is read as an empty string. It then falls to the refusal below as an
    // unexpected argument "".
    const std::string_view arg = argv[i] ? argv[i] : "";
    // Help wins over anything after it, as it tells how to fix the rest.
    if (arg == "-h" || arg == "--help") return {CommandLine::Action::help, {}, {}};
    const auto verb = action_option(arg);
    if (verb || arg == "--version") {
      // One thing per run: "--arm --pulse" has no order the user could rely on.
      if (!chosen.empty() && chosen != arg)
        return {
            CommandLine::Action::refuse, {}, std::string(chosen) + " and " + std::string(arg) + " cannot be combined"};
      // Also reached when the same option repeats: "--arm --arm" still sends arm, while "--arm
      // --version" was refused above as "--arm and --version cannot be combined".
      chosen = arg;
      line.action = verb ? CommandLine::Action::send : CommandLine::Action::version;
      if (verb) line.verb = *verb;
      continue;
    }
    // A lone "-" counts as an argument, not an option.
    const bool option = arg.starts_with('-') && arg.size() > 1;
    return {CommandLine::Action::refuse,
            {},
            (option ? "unknown option \"" : "unexpected argument \"") + std::string(arg) + "\""};
  }
  return line;
}

std::string usage_text(std::string_view relay_url) {
  std::string text = R"(Usage: vantelo [OPTIONS]

Points at things on another person's screen while they share it through any
video-call app: the host's pointer is drawn on the guest's screen through a
relay. Nothing is captured and nothing is controlled.

Starting vantelo while it already runs for this user raises the running
window instead.

Options:
  --arm        arm or disarm pointing in the running Vantelo, as its arm key does
  --pulse      pulse where the host points, as the pulse key does
  --escape     stop: the guest's overlay closes and the room is left; the
               host stops pointing
  --version    print the version and exit
  -h, --help   print this help and exit

--arm, --pulse and --escape are for the desktop's own keyboard shortcut
settings. They never start Vantelo. Exit status: 0 done, 1 it could not be
done (the reason follows), 2 a bad command line, 3 Vantelo is not running for
this settings folder.

Relay: )";
  // The relay URL goes between the two raw strings, right after "Relay: ".
  text += relay_url;
  text += R"(
Settings: $XDG_CONFIG_HOME/com.quorbel.vantelo/settings.json
Log:      $XDG_STATE_HOME/com.quorbel.vantelo/vantelo.log
)";
  return text;
}

std::string version_text(std::string_view version, std::string_view commit) {
  return "Vantelo " + std::string(version) + " (" + std::string(commit) + ")\n";
}

}  // namespace vantelo
