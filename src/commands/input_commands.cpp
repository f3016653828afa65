// The cursor stream, the global hotkeys and the one-shot pointer queries.
#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>
#include <utility>

#include "commands/command_context.h"
#include "commands/dispatcher.h"
#include "commands/input_json.h"
#include "commands/names.h"
#include "commands/window_rect.h"
#include "log/log.h"
#include "platform/layer_surfaces.h"
#include "platform/platform.h"

namespace vantelo {
namespace {

using platform::Shortcut;

// The registered (arm, pulse) pair while a pulse is registered. Process-wide:
// the shortcut handler reads it on the shortcut service's thread.
struct PulseSlot {
  std::mutex mutex;
  std::optional<std::pair<Shortcut, Shortcut>> pair;
};

PulseSlot& pulse_slot() {
  static PulseSlot slot;
  return slot;
}

// The pulse text as the log shows it: quoted, with quotes, backslashes and
// control characters escaped.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char escaped[12];
          std::snprintf(escaped, sizeof escaped, "\\u{%x}", unsigned(c));
          out += escaped;
        } else {
          out += char(c);
        }
    }
  }
  return out + "\"";
}

Error not_registrable(const std::string& text) {
  return Error{"'" + text + "' is not a shortcut this platform can register"};
}

CommandResult set_hotkeys(platform::Platform& platform, DesktopHost& desktop, const std::string& arm_text,
                          const std::optional<std::string>& pulse_text) {
  auto arm = platform.parse_shortcut(arm_text);
  if (!arm) return not_registrable(arm_text);
  std::optional<Shortcut> pulse;
  if (pulse_text) {
    pulse = platform.parse_shortcut(*pulse_text);
    if (!pulse) return not_registrable(*pulse_text);
    if (*pulse == *arm) return Error{"Arm and pulse cannot be the same shortcut"};
  }
  if (auto released = platform.unregister_shortcuts(); !released)
    return error_with_context("set_hotkeys", released.error());
  if (auto registered = platform.register_shortcut(*arm); !registered) return Error{registered.error()};
  if (pulse) {
    if (auto registered = platform.register_shortcut(*pulse); !registered) {
      // Half a set would leave the arm key working without its pulse.
      (void)platform.unregister_shortcuts();
      return Error{registered.error()};
    }
  }
  {
    PulseSlot& slot = pulse_slot();
    std::lock_guard lock(slot.mutex);
    if (pulse)
      slot.pair.emplace(*arm, *pulse);
    else
      slot.pair.reset();
  }
  desktop.offer_keys(platform::shortcut_text(*arm),
                     pulse ? std::optional(platform::shortcut_text(*pulse)) : std::nullopt);
  logging::info("hotkeys registered: arm=" + arm_text +
                " pulse=" + (pulse_text ? "Some(" + quoted(*pulse_text) + ")" : std::string("None")));
  return Json(nullptr);
}

CommandResult start_cursor_stream(CommandContext& context) {
  // The events outlive the platform, and with it every sampler.
  auto to_pages = [&events = context.events](const platform::CursorSample& sample) {
    (void)events.emit(event_name::kCursor, to_json(sample));
  };
  if (auto started = context.platform.start_cursor_stream(to_pages); !started) logging::error(started.error());
  return Json(nullptr);
}

CommandResult set_pointer_area(CommandContext& context, const Json& value) {
  auto area = area_from(value, command_name::kSetPointerArea);
  if (!area) return Error{area.error()};
  context.layers.set_pointer_area(area.value());
  return Json(nullptr);
}

}  // namespace

void install_shortcut_handler(platform::Platform& platform, EventSink& events) {
  platform.install_shortcut_handler([&events](const Shortcut& shortcut, bool pressed) {
    if (!pressed) return;
    bool is_pulse = false;
    {
      PulseSlot& slot = pulse_slot();
      std::lock_guard lock(slot.mutex);
      is_pulse = slot.pair && slot.pair->second == shortcut;
    }
    (void)events.emit(is_pulse ? event_name::kPulseKey : event_name::kHotkey, nullptr);
  });
}

void add_input_commands(Dispatcher& dispatcher, CommandContext& context) {
  dispatcher.add(command_name::kStartCursorStream, {},
                 [&context](const Args&) { return start_cursor_stream(context); });
  dispatcher.add(command_name::kStopCursorStream, {}, [&context](const Args&) {
    context.platform.stop_cursor_stream();
    return CommandResult(Json(nullptr));
  });
  dispatcher.add(command_name::kSetHotkeys, {{"arm", ArgType::string}, {"pulse", ArgType::string_or_null}},
                 [&context](const Args& args) {
                   return set_hotkeys(context.platform, context.desktop, args.string("arm"),
                                      args.string_or_null("pulse"));
                 });
  dispatcher.add(command_name::kCursorPosition, {}, [&context](const Args&) {
    auto position = context.platform.cursor_location();
    return CommandResult(position ? to_json(*position) : Json(nullptr));
  });
  // Where the pointer is read from while armed, on a desktop where it is read
  // from a surface of our own; elsewhere the area changes nothing.
  dispatcher.add(command_name::kSetPointerArea, {{"area", ArgType::any}},
                 [&context](const Args& args) { return set_pointer_area(context, args.any("area")); });
  // This platform cannot tell whether the cursor is shown; the page accepts null.
  dispatcher.add(command_name::kCursorVisible, {}, [](const Args&) { return CommandResult(Json(nullptr)); });
  dispatcher.add(command_name::kModifiers, {},
                 [&context](const Args&) { return CommandResult(to_json(context.platform.modifiers())); });
  dispatcher.add(command_name::kClicks, {},
                 [&context](const Args&) { return CommandResult(to_json(context.platform.clicks())); });
}

}  // namespace vantelo
