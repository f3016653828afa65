#pragma once
// The narrow interface between the host and the operating system. One
// implementation per platform lives in a folder beside this file and is picked
// at link time through create_platform(). Positions are global screen points:
// origin at the primary display's top-left corner, x right, y down.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "platform/displays.h"
#include "platform/input_state.h"
#include "platform/shortcut.h"

namespace vantelo::platform {

// Called for every press and every release of a registered shortcut, on a
// thread of the shortcut service.
using ShortcutHandler = std::function<void(const Shortcut& shortcut, bool pressed)>;

class Platform {
 public:
  virtual ~Platform() = default;

  // Keeps a shown window above every normal and full-screen window, on every
  // workspace, out of window cycling, taskbar and pager. `native_window` is the
  // window system's id for the window; the call is made on the UI thread after
  // every show.
  virtual void apply_overlay_level(std::uintptr_t native_window) = 0;

  // Where the pointer is now; nothing when the window system cannot say.
  virtual std::optional<Point> cursor_location() = 0;
  // Which of Alt, Control, Shift and Super are down now; all up when unknown.
  virtual Modifiers modifiers() = 0;
  // Left and right presses counted since the platform layer started.
  virtual ClickCounts clicks() = 0;

  // Starts the cursor sampler unless one is running. It hands every reading
  // that differs from the one before to `on_sample`, on a thread of its own;
  // whatever the handler uses must outlive the platform.
  virtual Status start_cursor_stream(SampleHandler on_sample) = 0;
  // Stops the running sampler; harmless when none runs. Once this returns the
  // handler is not running and is not called again (a call in progress is
  // waited for, so the handler must not wait for the caller's thread).
  virtual void stop_cursor_stream() = 0;

  // Parses a shortcut text in this platform's syntax; nothing when it cannot.
  virtual std::optional<Shortcut> parse_shortcut(std::string_view text) const = 0;
  // Registers one system-wide shortcut, or fails with a text for people (for
  // instance when another program holds the combination).
  virtual Status register_shortcut(const Shortcut& shortcut) = 0;
  // Unregisters every shortcut this program registered, or fails with a text
  // for people when the shortcut service can no longer be reached.
  virtual Status unregister_shortcuts() = 0;
  // Installs the one handler of every registered shortcut; replaces any earlier one.
  virtual void install_shortcut_handler(ShortcutHandler handler) = 0;

  // The attached displays in the window system's order; nothing when the list
  // cannot be read. Any thread.
  virtual std::optional<std::vector<DisplayInfo>> displays() = 0;
  // Where the primary display's top-left corner lies in the window system's
  // own coordinates: the origin of global screen points. Nothing when no
  // display can be read. Any thread.
  virtual std::optional<Point> screen_origin() = 0;
};

// The platform of this build. Never null.
std::unique_ptr<Platform> create_platform();

}  // namespace vantelo::platform
