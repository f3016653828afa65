#pragma once
// The compositor's outputs, as the layer helper reports them, in the terms
// the rest of the program uses: displays in global screen points, and the
// output under a rectangle.
#include <optional>
#include <string>
#include <vector>

#include "core/screen_units.h"
#include "platform/displays.h"
#include "platform/layer_protocol.h"

namespace vantelo::platform {

// The compositor's coordinates of the origin of global screen points. The X
// server (XWayland) and the compositor share one layout, so this is the X
// primary display's corner (`x_origin`) whenever an output starts there;
// otherwise the first output's corner, so that displays, pointer readings and
// rectangles from the helper at least agree with each other. {0,0} without
// outputs or an X reading.
Point layout_origin(const std::vector<layer::Output>& outputs, const std::optional<Point>& x_origin);

// The outputs in the helper's order as displays: the compositor's names as
// ids and labels, their real scale, and the output at `origin` as the primary.
std::vector<DisplayInfo> describe_outputs(const std::vector<layer::Output>& outputs, Point origin);

// The name of the output under the middle of `area` (global screen points),
// or nothing when no output is there.
std::optional<std::string> output_under(const std::vector<layer::Output>& outputs, Point origin,
                                        const PlainRect& area);

// Global screen points back to the compositor's layout.
inline PlainRect to_layout(const PlainRect& area, Point origin) {
  return {area.x + origin.x, area.y + origin.y, area.w, area.h};
}

}  // namespace vantelo::platform
