#pragma once
// Fewer, larger areas to repaint. A frame of several wisps with their trails
// names hundreds of small, overlapping boxes (every trail segment where it
// was and where it is); a window region made of them costs more to build, to
// clip every fill against and to hand to the window system one rectangle
// at a time than the few pixels it spares. Two boxes become the box around both
// while that adds at most `spare_area` square pixels to what they cover
// apart, so a trail becomes a few boxes along its curve and distant marks
// stay apart.
#include <vector>

#include "overlay/picture.h"

namespace vantelo::overlay {

// About what one more rectangle of a region costs a frame in fills, clips
// and requests to the window system, counted in pixels painted instead.
inline constexpr double kJoinSpareArea = 64 * 64;

// Boxes that together cover every box of `boxes`. Each join adds at most
// `spare_area` to the sum of the areas, so the result's sum is at most that
// of `boxes` plus `spare_area` times the joins.
std::vector<Box> joined_boxes(const std::vector<Box>& boxes, double spare_area = kJoinSpareArea);

}  // namespace vantelo::overlay
