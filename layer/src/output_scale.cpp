#include "output_scale.h"

#include <cmath>

namespace vantelo::layer {

double output_scale(int mode_w, int mode_h, int logical_w, bool rotated) {
  const int across = rotated ? mode_h : mode_w;
  if (across <= 0 || logical_w <= 0) return 1;
  // Compositors round the logical size to whole points (1280 pixels at 1.5
  // are 853 points, not 853.33); scales come in 120ths, the unit of Wayland's
  // fractional scale, so the nearest one is the real scale.
  return std::round(double(across) / logical_w * 120) / 120;
}

}  // namespace vantelo::layer
