// settings_file, load_settings and save_settings: the control page's settings
// file, read and written whole.
#include "commands/settings_commands.h"

#include "commands/command_context.h"
#include "commands/dispatcher.h"
#include "commands/names.h"
#include "settings/settings_store.h"

namespace vantelo {

// Registers three commands: settings_file wraps settings_file() in JSON, load_settings returns
// load_settings() as it is, and save_settings passes its values argument on.
void add_settings_commands(Dispatcher& dispatcher) {
  dispatcher.add(command_name::kSettingsFile, {}, [](const Args&) { return CommandResult(Json(settings_file())); });
  dispatcher.add(command_name::kLoadSettings, {}, [](const Args&) { return CommandResult(load_settings()); });
  dispatcher.add(command_name::kSaveSettings, {{"values", ArgType::any}}, [](const Args& args) -> CommandResult {
    auto saved = save_settings(args.any("values"));
    // A failed save becomes the command's error and keeps save_settings' own message.
    if (!saved) return Error{saved.error()};
    return Json(saved.value());
  });
}

// Takes the context only to fit the context-taking signature, and registers exactly what the
// one-argument form does.
void add_settings_commands(Dispatcher& dispatcher, CommandContext&) { add_settings_commands(dispatcher); }

}  // namespace vantelo
