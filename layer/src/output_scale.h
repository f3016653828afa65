#pragma once
// The real scale of an output: device pixels of its current mode per logical
// point. The wl_output scale is only the integer buffer scale the compositor
// suggests (2 on an output scaled by 1.5), so the scale is taken from the
// mode and the logical size that xdg-output reports.
namespace vantelo::layer {

// `rotated`: the output's transform turns it by 90 or 270 degrees, so the
// mode's height runs along the logical width. Returns 1 when the sizes are
// not known yet.
double output_scale(int mode_w, int mode_h, int logical_w, bool rotated);

}  // namespace vantelo::layer
