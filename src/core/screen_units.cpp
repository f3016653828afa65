#include "core/screen_units.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantelo {
namespace {

// Far beyond any desktop, yet well inside an int after rounding.
constexpr double kReach = 1e9;

// A ratio Qt would never report still must not divide by zero.
double usable(double ratio) { return std::isfinite(ratio) && ratio > 0 ? ratio : 1.0; }

int whole(double value) { return int(std::lround(std::clamp(value, -kReach, kReach))); }

bool holds(const PlainRect& r, double x, double y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

// How far a point lies outside a rectangle, squared.
double distance_squared(const PlainRect& r, double x, double y) {
  const double dx = x < r.x ? r.x - x : std::max(0.0, x - (r.x + r.w));
  const double dy = y < r.y ? r.y - y : std::max(0.0, y - (r.y + r.h));
  return dx * dx + dy * dy;
}

PlainRect logical_rect(const ScreenScale& screen) {
  const double ratio = usable(screen.ratio);
  return {screen.logical_x, screen.logical_y, screen.device.w / ratio, screen.device.h / ratio};
}

// Screens share edges: a point on one belongs to the screen it starts, so
// holding is asked first and nearness only for a point off every screen.
template <class RectOf>
int closest(const std::vector<ScreenScale>& screens, double x, double y, RectOf rect_of) {
  for (std::size_t i = 0; i < screens.size(); ++i)
    if (holds(rect_of(screens[i]), x, y)) return int(i);
  int best = screens.empty() ? -1 : 0;
  double best_distance = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < screens.size(); ++i) {
    const double d = distance_squared(rect_of(screens[i]), x, y);
    if (d < best_distance) {
      best = int(i);
      best_distance = d;
    }
  }
  return best;
}

// The device corner global screen points count from: the primary screen's, as
// the window system decides which one that is.
void primary_corner(const std::vector<ScreenScale>& screens, double& x, double& y) {
  auto primary = std::find_if(screens.begin(), screens.end(), [](const ScreenScale& s) { return s.is_primary; });
  if (primary == screens.end()) primary = screens.begin();
  x = primary == screens.end() ? 0 : primary->device.x;
  y = primary == screens.end() ? 0 : primary->device.y;
}

}  // namespace

int screen_at_device(const std::vector<ScreenScale>& screens, double x, double y) {
  return closest(screens, x, y, [](const ScreenScale& s) { return s.device; });
}

int screen_at_logical(const std::vector<ScreenScale>& screens, double x, double y) {
  return closest(screens, x, y, logical_rect);
}

std::optional<LogicalPoint> logical_position(const std::vector<ScreenScale>& screens, double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  double corner_x = 0, corner_y = 0;
  primary_corner(screens, corner_x, corner_y);
  const double root_x = std::clamp(x, -kReach, kReach) + corner_x, root_y = std::clamp(y, -kReach, kReach) + corner_y;
  const int index = screen_at_device(screens, root_x, root_y);
  if (index < 0) return std::nullopt;
  const ScreenScale& screen = screens[std::size_t(index)];
  const double ratio = usable(screen.ratio);
  return LogicalPoint{whole((root_x - screen.device.x) / ratio + screen.logical_x),
                      whole((root_y - screen.device.y) / ratio + screen.logical_y)};
}

std::optional<LogicalSize> logical_size(const std::vector<ScreenScale>& screens, LogicalPoint at, double w, double h) {
  const int index = screen_at_logical(screens, at.x, at.y);
  if (index < 0 || !std::isfinite(w) || !std::isfinite(h)) return std::nullopt;
  const double ratio = usable(screens[std::size_t(index)].ratio);
  return LogicalSize{std::max(1, whole(w / ratio)), std::max(1, whole(h / ratio))};
}

std::optional<ScreenFrame> device_frame(const std::vector<ScreenScale>& screens, LogicalPoint at, LogicalSize size) {
  // Qt converts a window's geometry with the screen under its centre.
  const int index = screen_at_logical(screens, at.x + size.w / 2.0, at.y + size.h / 2.0);
  if (index < 0) return std::nullopt;
  const ScreenScale& screen = screens[std::size_t(index)];
  const double ratio = usable(screen.ratio);
  double corner_x = 0, corner_y = 0;
  primary_corner(screens, corner_x, corner_y);
  ScreenFrame frame;
  frame.rect.x = (at.x - screen.logical_x) * ratio + screen.device.x - corner_x;
  frame.rect.y = (at.y - screen.logical_y) * ratio + screen.device.y - corner_y;
  frame.rect.w = size.w * ratio;
  frame.rect.h = size.h * ratio;
  frame.ratio = ratio;
  return frame;
}

}  // namespace vantelo
