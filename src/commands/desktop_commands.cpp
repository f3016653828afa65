// desktop_info, and the events of actions asked for from outside the pages.
#include "commands/command_context.h"
#include "commands/dispatcher.h"
#include "commands/names.h"
#include "commands/outside_actions.h"

namespace vantelo {

// Maps an outside verb to the page event it stands for, from a switch over the verbs.
std::optional<PageEvent> outside_action_event(InstanceVerb verb) {
  switch (verb) {
    case InstanceVerb::raise: return std::nullopt;
    // The action field sets this apart from a shortcut press, which emits hotkey with a null
    // payload.
    case InstanceVerb::arm: return PageEvent{event_name::kHotkey, Json{{"action", "arm"}}};
    // Pulse and escape carry no payload.
    case InstanceVerb::pulse: return PageEvent{event_name::kPulseKey, nullptr};
    case InstanceVerb::escape: return PageEvent{event_name::kEscapeKey, nullptr};
  }
  // Reached when the verb matches none of the cases above, so such a value yields no event.
  return std::nullopt;
}

void add_desktop_commands(Dispatcher& dispatcher, CommandContext& context) {
  // Takes no arguments and reads the desktop facts again on each call.
  dispatcher.add(command_name::kDesktopInfo, {}, [&context](const Args&) {
    const DesktopHost::Facts facts = context.desktop.facts();
    // Absent optional facts become JSON null rather than a default value.
    return CommandResult(
        Json{{"session", facts.wayland ? "wayland" : "x11"},
             {"layer_shell", facts.layer_shell ? Json(*facts.layer_shell) : Json(nullptr)},
             {"portal_shortcuts", facts.portal_shortcuts},
             {"gnome_extension",
              facts.gnome_extension ? Json(extension_state_name(*facts.gnome_extension)) : Json(nullptr)}});
  });
}

}  // namespace vantelo
