// Joining the planner's boxes into fewer: every pixel still covered, little
// more painted, distant marks kept apart.
#include "overlay/repaint_boxes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vantelo::overlay {
namespace {

bool inside(const Box& inner, const Box& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

bool covered(const Box& box, const std::vector<Box>& boxes) {
  for (const Box& outer : boxes)
    if (inside(box, outer)) return true;
  return false;
}

double total_area(const std::vector<Box>& boxes) {
  double sum = 0;
  for (const Box& box : boxes) sum += box.w * box.h;
  return sum;
}

// What the planner names for a trail of `count` segments on a circle: each
// segment's box, padded as the planner pads it, where it was a frame ago
// and where it is now.
std::vector<Box> trail_boxes(double cx, double cy, double radius, double start, int count) {
  std::vector<Box> boxes;
  const double reach = 4 / 2.0 + 2;
  for (double shift : {0.0, 0.03}) {
    for (int i = 0; i < count; ++i) {
      const double a = start + shift + 0.025 * i;
      const double b = a + 0.025;
      const double x0 = cx + radius * std::cos(a), y0 = cy + radius * std::sin(a);
      const double x1 = cx + radius * std::cos(b), y1 = cy + radius * std::sin(b);
      boxes.push_back(Box{std::min(x0, x1) - reach, std::min(y0, y1) - reach, std::abs(x1 - x0) + 2 * reach,
                          std::abs(y1 - y0) + 2 * reach});
    }
  }
  return boxes;
}

void expect_cover_and_bound(const std::vector<Box>& boxes, const std::vector<Box>& joined, double spare) {
  for (const Box& box : boxes) EXPECT_TRUE(covered(box, joined)) << box.x << "," << box.y;
  EXPECT_LE(total_area(joined), total_area(boxes) + spare * static_cast<double>(boxes.size() - joined.size()));
}

TEST(OverlayRepaintBoxes, SmallCases) {
  const struct {
    const char* name;
    std::vector<Box> boxes;
    std::size_t count;
  } cases[] = {
      {"nothing", {}, 0},
      {"one", {{10, 10, 20, 20}}, 1},
      {"far apart", {{0, 0, 20, 20}, {500, 300, 20, 20}}, 2},
      {"one inside the other", {{0, 0, 100, 100}, {40, 40, 10, 10}}, 1},
      {"overlapping", {{0, 0, 40, 40}, {20, 20, 40, 40}}, 1},
      {"touching in a row", {{0, 0, 30, 8}, {30, 0, 30, 8}, {60, 0, 30, 8}}, 1},
      {"an L whose box would waste the corner", {{0, 0, 400, 10}, {390, 0, 10, 400}}, 2},
      {"joined once, then worth joining with an earlier one", {{0, 0, 50, 50}, {100, 0, 50, 50}, {40, 0, 70, 50}}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Box> joined = joined_boxes(c.boxes);
    EXPECT_EQ(joined.size(), c.count);
    expect_cover_and_bound(c.boxes, joined, kJoinSpareArea);
  }
}

// Four hosts' trails on a 1440 x 900 screen, a frame's worth of boxes each.
TEST(OverlayRepaintBoxes, FourTrailsBecomeAFewBoxesEachAndStayApart) {
  std::vector<Box> boxes;
  const double centres[4][2] = {{300, 200}, {1100, 200}, {300, 700}, {1100, 700}};
  for (const auto& centre : centres) {
    const std::vector<Box> trail = trail_boxes(centre[0], centre[1], 150, 0.3, 36);
    boxes.insert(boxes.end(), trail.begin(), trail.end());
  }
  const std::vector<Box> joined = joined_boxes(boxes);
  expect_cover_and_bound(boxes, joined, kJoinSpareArea);
  EXPECT_LE(joined.size(), boxes.size() / 8);
  // No box spans two hosts' corners of the screen.
  for (const Box& box : joined) {
    EXPECT_LT(box.w, 600);
    EXPECT_LT(box.h, 400);
  }
}

}  // namespace
}  // namespace vantelo::overlay
