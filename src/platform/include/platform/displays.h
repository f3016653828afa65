#pragma once
// Displays as pages see them, built from what the window system reports.
#include <string>
#include <vector>

#include "platform/input_state.h"

namespace vantelo::platform {

// One monitor as the window system reports it, in its own pixel space.
struct MonitorReading {
  std::string id;    // the window system's number for it, in decimal
  std::string name;  // may be empty
  double x = 0, y = 0, w = 0, h = 0;
  double scale = 0;  // 0 or less when unknown
  bool is_primary = false;
};

struct DisplayInfo {
  std::string id;
  std::string label;
  double x = 0, y = 0, w = 0, h = 0;
  double scale = 1.0;
  bool is_primary = false;
};

// The primary monitor's index: the one marked primary, else the first (as the
// toolkit also decides); -1 without any monitor.
int primary_index(const std::vector<MonitorReading>& monitors);

// The top-left corner of the primary monitor: the origin of global screen
// points. Without any monitor the window system's own origin serves.
Point primary_origin(const std::vector<MonitorReading>& monitors);

// A window-system position moved into global screen points.
inline Point to_global(Point position, Point origin) { return {position.x - origin.x, position.y - origin.y}; }

// The name when there is one; otherwise "Main display" for the primary and
// "Display at {x},{y}" (origin truncated toward zero) for the others.
std::string display_label(const std::string& name, bool is_primary, double x, double y);

// The readings in their order, with bounds in global screen points, labels, a
// scale of 1.0 where none is known and exactly one primary display.
std::vector<DisplayInfo> describe_displays(const std::vector<MonitorReading>& monitors);

}  // namespace vantelo::platform
