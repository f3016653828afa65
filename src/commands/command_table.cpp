/*
 * Registers every command domain on one dispatcher from the shared context. Since Dispatcher::add
 * replaces an earlier entry with the same name, a later call here wins any name clash.
 */
#include "commands/command_context.h"
#include "commands/dispatcher.h"

namespace vantelo {

void register_commands(Dispatcher& dispatcher, CommandContext& context) {
  add_log_commands(dispatcher, context);
  add_settings_commands(dispatcher, context);
  // The overlay and aim registrations keep copies of this bundle, so the context's event sink, UI
  // thread and window host must outlive the dispatcher.
  const WindowServices windows{context.events, context.ui, context.windows};
  add_overlay_commands(dispatcher, windows, context.layers, context.marks);
  add_aim_commands(dispatcher, windows);
  add_aim_follow_commands(dispatcher, context.events, context.tracker);
  add_input_commands(dispatcher, context);
  add_display_commands(dispatcher, context);
  add_session_commands(dispatcher, context);
  add_desktop_commands(dispatcher, context);
}

}  // namespace vantelo
