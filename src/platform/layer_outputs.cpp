/*
 * Relates the helper's outputs to the app's displays: where global points start in layout
 * coordinates, which output is primary, and which output lies under an area.
 */
#include "platform/layer_outputs.h"

namespace vantelo::platform {
namespace {

bool starts_at(const layer::Output& output, Point corner) {
  return output.rect.x == corner.x && output.rect.y == corner.y;
}

}  // namespace

// `x_origin` is used only when some output's corner equals it exactly. Otherwise the first
// output's corner is the origin, and with no outputs it is `x_origin` or (0,0).
Point layout_origin(const std::vector<layer::Output>& outputs, const std::optional<Point>& x_origin) {
  if (x_origin) {
    for (const auto& output : outputs)
      if (starts_at(output, *x_origin)) return *x_origin;
  }
  if (!outputs.empty()) return {outputs.front().rect.x, outputs.front().rect.y};
  return x_origin.value_or(Point{});
}

std::vector<DisplayInfo> describe_outputs(const std::vector<layer::Output>& outputs, Point origin) {
  std::vector<MonitorReading> readings;
  readings.reserve(outputs.size());
  bool primary_taken = false;
  for (const auto& output : outputs) {
    // When several outputs start at the origin, only the first becomes primary.
    const bool is_primary = !primary_taken && starts_at(output, origin);
    primary_taken = primary_taken || is_primary;
    readings.push_back({output.name, output.name, output.rect.x, output.rect.y, output.rect.w, output.rect.h,
                        output.scale, is_primary});
  }
  return describe_displays(readings);
}

std::optional<std::string> output_under(const std::vector<layer::Output>& outputs, Point origin,
                                        const PlainRect& area) {
  // The area's centre is moved from global points into layout coordinates. For example, the area
  // {10,10,100,50} with origin (1920,0) gives the centre (1980,35). The test is half-open, and a
  // centre on no output gives nothing.
  const double x = area.x + area.w / 2 + origin.x;
  const double y = area.y + area.h / 2 + origin.y;
  for (const auto& output : outputs) {
    const PlainRect& r = output.rect;
    if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) return output.name;
  }
  return std::nullopt;
}

}  // namespace vantelo::platform
