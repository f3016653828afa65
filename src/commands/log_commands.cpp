// log_line, build_info and diagnostics: the pages' way into the shared log and
// the report the control page copies for whoever looks into a problem.
#include "commands/log_commands.h"

#include "commands/command_context.h"
#include "commands/dispatcher.h"
#include "commands/names.h"
#include "log/build_info.h"
#include "log/diagnostics.h"
#include "log/log.h"

namespace vantelo {

logging::Level page_log_level(std::string_view level) {
  if (level == "error") return logging::Level::error;
  if (level == "warn") return logging::Level::warn;
  return logging::Level::info;
}

void add_log_commands(Dispatcher& dispatcher) {
  dispatcher.add(command_name::kLogLine, {{"level", ArgType::string}, {"msg", ArgType::string}}, [](const Args& args) {
    logging::write(page_log_level(args.string("level")), logging::kTarget, "ui: " + args.string("msg"));
    return CommandResult(Json(nullptr));
  });
  dispatcher.add(command_name::kBuildInfo, {}, [](const Args&) { return CommandResult(build_info()); });
  dispatcher.add(command_name::kDiagnostics, {}, [](const Args&) { return CommandResult(Json(diagnostics())); });
}

void add_log_commands(Dispatcher& dispatcher, CommandContext&) { add_log_commands(dispatcher); }

}  // namespace vantelo
