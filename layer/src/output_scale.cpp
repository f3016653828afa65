#include "output_scale.h"

#include <cmath>

namespace vantelo::layer {

double output_scale(int mode_w, int mode_h, int logical_w, bool rotated) {
  const int across = rotated ? mode_h : mode_w;
  if (across <= 0 || logical_w <= 0) return 1;
  // Compositors round the logical size to whole points; four decimals keep
  // 1.25 and 1.5 exact and hide that rounding.
  return std::round(double(across) / logical_w * 10000) / 10000;
}

}  // namespace vantelo::layer
