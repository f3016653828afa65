#pragma once
// Where the desktop's windows are, for the aim area that follows the call
// window. One implementation per window system (X11 with an EWMH window
// manager, sway's IPC) and a null one where the desktop does not say.
// Positions are global screen points.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/desktop_session.h"
#include "core/result.h"
#include "platform/window_follow.h"

namespace vantelo::platform {

struct TrackedWindow {
  std::uint64_t id = 0;
  std::string title;
  Box client;  // the window's own area, decorations left out
};

struct WindowReport {
  WindowPresence presence = WindowPresence::gone;
  Box client;  // meaningful only while shown
  std::string title;
};

using WindowReportHandler = std::function<void(const WindowReport&)>;

class WindowTracker {
 public:
  virtual ~WindowTracker() = default;

  // Whether this desktop says where windows are at all.
  virtual bool available() const = 0;
  // The topmost window of another program whose frame holds `point`, or nothing.
  virtual std::optional<TrackedWindow> window_at(Point point) = 0;
  // Window `id` as it is now; nothing when there is no such window.
  virtual std::optional<TrackedWindow> window(std::uint64_t id) = 0;
  // Follows window `id` instead of any window followed before: `on_report`
  // hears how it is now and then of every change, on a thread of the tracker.
  virtual Status follow(std::uint64_t id, WindowReportHandler on_report) = 0;
  // Stops following; once this returns the handler is not running and is not
  // called again. Harmless when nothing is followed.
  virtual void stop() = 0;
};

// Says nothing of any window: the aim area stays where it was drawn.
std::unique_ptr<WindowTracker> null_window_tracker();

// Where global screen points start in the window system's own coordinates;
// nothing when it cannot be read.
using OriginSource = std::function<std::optional<Point>()>;

// The tracker of this build for a program started in `session`. Never null.
std::unique_ptr<WindowTracker> create_window_tracker(DesktopSession session, OriginSource origin);

}  // namespace vantelo::platform
