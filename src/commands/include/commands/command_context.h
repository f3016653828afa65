#pragma once
// Everything a command handler may reach. Built once at start-up by the shell.
#include "core/services.h"

namespace vantelo::platform {
class Platform;
class LayerSurfaces;
class WindowTracker;
}  // namespace vantelo::platform

namespace vantelo {

class Dispatcher;

// The app's own overlay renderer, which draws the control page's marks in the
// overlay window. Called on the UI thread only; payloads arrive unchecked.
class MarkSink {
 public:
  enum class Mark { wisp, pulse, text, clear, forget_sender };
  virtual ~MarkSink() = default;
  virtual void mark(Mark kind, const Json& payload) = 0;
  // Several wisps (a JSON array) that arrived together: each as `mark` takes
  // it, and a renderer may show them in one frame.
  virtual void wisps(const Json& payloads) {
    for (const Json& payload : payloads) mark(Mark::wisp, payload);
  }
};

struct CommandContext {
  EventSink& events;
  UiThread& ui;
  WindowHost& windows;
  platform::Platform& platform;
  SessionActivity& activity;
  // The layer helper's surfaces; on an X11 desktop they are never available.
  platform::LayerSurfaces& layers;
  DesktopHost& desktop;
  MarkSink& marks;
  // Where the desktop's windows are, for the aim area that follows one.
  platform::WindowTracker& tracker;
};

// Registers the whole command set, one domain at a time.
void register_commands(Dispatcher& dispatcher, CommandContext& context);

void add_log_commands(Dispatcher& dispatcher, CommandContext& context);
void add_settings_commands(Dispatcher& dispatcher, CommandContext& context);
// The overlay and aim commands need only the windows, the UI thread and the
// events; the references must outlive the dispatcher.
struct WindowServices {
  EventSink& events;
  UiThread& ui;
  WindowHost& windows;
};
// The overlay goes on the layer shell while `layers` offers it, else in the X
// overlay window, whose renderer `marks` is.
void add_overlay_commands(Dispatcher& dispatcher, WindowServices services, platform::LayerSurfaces& layers,
                          MarkSink& marks);
void add_aim_commands(Dispatcher& dispatcher, WindowServices services);
void add_aim_follow_commands(Dispatcher& dispatcher, EventSink& events, platform::WindowTracker& tracker);
void add_input_commands(Dispatcher& dispatcher, CommandContext& context);
void add_display_commands(Dispatcher& dispatcher, CommandContext& context);
void add_session_commands(Dispatcher& dispatcher, CommandContext& context);
void add_desktop_commands(Dispatcher& dispatcher, CommandContext& context);

// The handler of every global shortcut: a press emits `pulse-key` for the
// registered pulse and `hotkey` for any other; releases emit nothing. Installed
// once at start-up.
void install_shortcut_handler(platform::Platform& platform, EventSink& events);

}  // namespace vantelo
