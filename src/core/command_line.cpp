#include "core/command_line.h"

namespace vantelo {

CommandLine parse_command_line(std::span<const char* const> argv) {
  CommandLine line;
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string_view arg = argv[i] ? argv[i] : "";
    // Help wins over anything after it, as it tells how to fix the rest.
    if (arg == "-h" || arg == "--help") return {CommandLine::Action::help, {}};
    if (arg == "--version") {
      line.action = CommandLine::Action::version;
      continue;
    }
    const bool option = arg.starts_with('-') && arg.size() > 1;
    return {CommandLine::Action::refuse,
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
  --version    print the version and exit
  -h, --help   print this help and exit

Relay: )";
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
