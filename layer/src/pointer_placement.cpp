/*
 * Places the pointer surface on the first listed output whose half-open box holds the aim area's
 * centre. It widens the area outward to whole points and clips it to that output; when no output
 * holds the centre, there is no placement.
 */
#include "pointer_placement.h"

#include <algorithm>
#include <cmath>

namespace vantelo::layer {

std::optional<PointerPlacement> place_pointer(const Rect& area, const std::vector<OutputInfo>& outputs) {
  const double cx = area.x + area.w / 2;
  const double cy = area.y + area.h / 2;
  for (const auto& output : outputs) {
    if (cx < output.x || cy < output.y || cx >= output.x + output.w || cy >= output.y + output.h) continue;
    // The smallest whole-point box that still covers the area, then cut to the output.
    const double left = std::max(std::floor(area.x), output.x);
    const double top = std::max(std::floor(area.y), output.y);
    const double right = std::min(std::ceil(area.x + area.w), output.x + output.w);
    const double bottom = std::min(std::ceil(area.y + area.h), output.y + output.h);
    PointerPlacement placed;
    placed.output = output.name;
    placed.x = int(left);
    placed.y = int(top);
    // Example: x 10.4 and w 20.2 give left 10 and right ceil(30.6) = 31, so w is 21.
    placed.w = int(right - left);
    placed.h = int(bottom - top);
    placed.output_x = int(output.x);
    placed.output_y = int(output.y);
    return placed;
  }
  return std::nullopt;
}

}  // namespace vantelo::layer
