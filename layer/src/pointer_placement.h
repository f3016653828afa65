#pragma once
// Where the pointer surface goes for an aim area: on the output under the
// area's centre, cut to that output (a layer surface lives on one output),
// in whole points, as layer surfaces are placed.
#include <optional>
#include <string>
#include <vector>

#include "protocol.h"

namespace vantelo::layer {

struct PointerPlacement {
  std::string output;  // the output's name
  int x = 0;           // the surface's corner and size, global points
  int y = 0;
  int w = 0;
  int h = 0;
  int output_x = 0;  // the output's corner, global points
  int output_y = 0;

  bool operator==(const PointerPlacement&) const = default;
};

// None when the area's centre lies on no output.
std::optional<PointerPlacement> place_pointer(const Rect& area, const std::vector<OutputInfo>& outputs);

}  // namespace vantelo::layer
