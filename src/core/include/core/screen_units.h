#pragma once
// Two ways of measuring the desktop. The window system, and with it every
// command and event between the pages and the native side, counts device
// pixels from the primary display's top-left corner ("global screen points").
// Qt places windows in logical units of its own: on a scaled desktop each is
// `ratio` device pixels, counted from a corner Qt gives each screen. The shell
// converts with these functions, once where it places a window and once where
// it reads a window's place back, and nowhere else.
#include <optional>
#include <vector>

namespace vantelo {

struct PlainRect {
  double x = 0, y = 0, w = 0, h = 0;
  bool operator==(const PlainRect&) const = default;
};

// One screen as Qt knows it: its rectangle in device pixels of the window
// system (root window coordinates, not global screen points), the top-left
// corner Qt gives it in logical units, and device pixels per logical unit.
struct ScreenScale {
  PlainRect device;
  double logical_x = 0, logical_y = 0;
  double ratio = 1;
  bool is_primary = false;
};

// What Qt takes for a window: whole logical units.
struct LogicalPoint {
  int x = 0, y = 0;
  bool operator==(const LogicalPoint&) const = default;
};
struct LogicalSize {
  int w = 0, h = 0;
  bool operator==(const LogicalSize&) const = default;
};

// Where a window lies in global screen points, and how many device pixels one
// logical unit (and so one pixel of its page) covers there.
struct ScreenFrame {
  PlainRect rect;
  double ratio = 1;
  bool operator==(const ScreenFrame&) const = default;
};

// The screen holding a point in device pixels of the window system, or else
// the nearest one; -1 without screens.
int screen_at_device(const std::vector<ScreenScale>& screens, double x, double y);
// The same for a point in logical units; a screen covers its device size
// divided by its ratio from its logical corner.
int screen_at_logical(const std::vector<ScreenScale>& screens, double x, double y);

// The top-left corner of the window that starts at the global screen point
// (x, y), in logical units of the screen holding that point; nothing without
// screens or for a point that is not finite.
std::optional<LogicalPoint> logical_position(const std::vector<ScreenScale>& screens, double x, double y);

// A window size of w x h device pixels in logical units of the screen that
// holds the logical point `at`, never below one unit; nothing without screens.
std::optional<LogicalSize> logical_size(const std::vector<ScreenScale>& screens, LogicalPoint at, double w, double h);

// Where a window that Qt has at (at, size) lies in global screen points, and
// the ratio of its screen; nothing without screens.
std::optional<ScreenFrame> device_frame(const std::vector<ScreenScale>& screens, LogicalPoint at, LogicalSize size);

}  // namespace vantelo
