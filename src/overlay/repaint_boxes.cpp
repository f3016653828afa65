/*
 * Merges boxes greedily: each incoming box absorbs every joined box whose union wastes at most
 * spare_area, then is appended, so no two results would still pass that test against the box added
 * last.
 */
#include "overlay/repaint_boxes.h"

#include <algorithm>

namespace vantelo::overlay {
namespace {

double area(const Box& box) { return box.w * box.h; }

Box around_both(const Box& a, const Box& b) {
  const double left = std::min(a.x, b.x);
  const double top = std::min(a.y, b.y);
  const double right = std::max(a.x + a.w, b.x + b.w);
  const double bottom = std::max(a.y + a.h, b.y + b.h);
  return Box{left, top, right - left, bottom - top};
}

}  // namespace

std::vector<Box> joined_boxes(const std::vector<Box>& boxes, double spare_area) {
  std::vector<Box> joined;
  for (Box box : boxes) {
    // A box that grew may now be worth joining with one it passed before.
    for (std::size_t i = 0; i < joined.size();) {
      const Box both = around_both(joined[i], box);
      // Example: 10x10 boxes at x 0 and x 100 give a 110x10 union of 1100 px, within 100 + 100 +
      // 4096, so they join.
      if (area(both) <= area(joined[i]) + area(box) + spare_area) {
        box = both;
        joined.erase(joined.begin() + static_cast<std::ptrdiff_t>(i));
        i = 0;
      } else {
        ++i;
      }
    }
    joined.push_back(box);
  }
  return joined;
}

}  // namespace vantelo::overlay
