/*
 * Turns the window system's monitor readings into the displays pages see. describe_displays picks
 * the primary monitor and takes its corner as the origin. It then moves each monitor's corner into
 * global points, labels it and defaults an unknown scale.
 */
#include "platform/displays.h"

#include <cmath>
#include <cstdint>

namespace vantelo::platform {
namespace {

// Truncation toward zero, saturating so that absurd bounds cannot overflow.
std::string truncated(double value) {
  // NaN has no integer value, so it labels as "0".
  if (std::isnan(value)) return "0";
  double whole = std::trunc(value);
  // 9.2e18 lies just below INT64_MAX, so the cast below cannot overflow.
  if (whole >= 9.2e18) return std::to_string(INT64_MAX);
  if (whole <= -9.2e18) return std::to_string(INT64_MIN);
  return std::to_string(static_cast<std::int64_t>(whole));
}

}  // namespace

int primary_index(const std::vector<MonitorReading>& monitors) {
  for (std::size_t i = 0; i < monitors.size(); ++i)
    if (monitors[i].is_primary) return int(i);
  // With no monitor marked, the first is primary. With several marked, the earliest wins.
  return monitors.empty() ? -1 : 0;
}

Point primary_origin(const std::vector<MonitorReading>& monitors) {
  const int primary = primary_index(monitors);
  if (primary < 0) return {};
  return {monitors[std::size_t(primary)].x, monitors[std::size_t(primary)].y};
}

std::string display_label(const std::string& name, bool is_primary, double x, double y) {
  if (!name.empty()) return name;
  if (is_primary) return "Main display";
  // The corner is already global: a monitor at 1920,0 beside a primary at 0,0 gives "Display at
  // 1920,0".
  return "Display at " + truncated(x) + "," + truncated(y);
}

std::vector<DisplayInfo> describe_displays(const std::vector<MonitorReading>& monitors) {
  const Point origin = primary_origin(monitors);
  const int primary = primary_index(monitors);
  std::vector<DisplayInfo> displays;
  displays.reserve(monitors.size());
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const MonitorReading& monitor = monitors[i];
    // This compares against the one chosen index, so exactly one display is primary, even when
    // several readings claim it.
    const bool is_primary = int(i) == primary;
    const Point corner = to_global({monitor.x, monitor.y}, origin);
    DisplayInfo info;
    info.id = monitor.id;
    info.x = corner.x;
    info.y = corner.y;
    info.w = monitor.w;
    info.h = monitor.h;
    info.label = display_label(monitor.name, is_primary, corner.x, corner.y);
    info.scale = monitor.scale > 0 ? monitor.scale : 1.0;
    info.is_primary = is_primary;
    displays.push_back(std::move(info));
  }
  return displays;
}

}  // namespace vantelo::platform
