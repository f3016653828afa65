/*
 * Checks two placement helpers. output_scale derives a scale from the mode size against the
 * logical width, using the mode's height when the output is rotated, and gives 1 when either size
 * is zero. place_pointer chooses the output under the centre of a rectangle, widens fractional
 * edges outward to whole points, cuts the rectangle to that output, and returns it with the
 * output's origin. It returns nullopt when the centre lies on no output.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "output_scale.h"
#include "pointer_placement.h"

namespace vantelo::layer {
namespace {

TEST(LayerOutputScale, IsTheModeOverTheLogicalSize) {
  const struct {
    int mode_w, mode_h, logical_w;
    bool rotated;
    double scale;
  } cases[] = {
      {1920, 1080, 1920, false, 1},    {2560, 1440, 1280, false, 2},  {1920, 1080, 1280, false, 1.5},
      {2560, 1600, 2048, false, 1.25}, {1080, 1920, 1280, true, 1.5},  // turned: the mode's height runs across
      {1280, 800, 853, false, 1.5},    {0, 0, 1280, false, 1},        {1920, 1080, 0, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode_w << "x" << c.mode_h << " over " << c.logical_w);
    EXPECT_DOUBLE_EQ(output_scale(c.mode_w, c.mode_h, c.logical_w, c.rotated), c.scale);
  }
}

TEST(LayerPointerPlacement, GoesOnTheOutputUnderTheCentreCutToIt) {
  // Each entry is name, x, y, w, h, scale. RIGHT starts at x 1280 and sits 100 points higher than
  // LEFT.
  const std::vector<OutputInfo> outputs{{"LEFT", 0, 0, 1280, 720, 1}, {"RIGHT", 1280, -100, 1000, 800, 2}};
  const struct {
    const char* name;
    Rect area;
    std::optional<PointerPlacement> placed;
  } cases[] = {
      {"inside the first", {100, 50, 300, 200}, PointerPlacement{"LEFT", 100, 50, 300, 200, 0, 0}},
      {"fractions widen to whole points", {100.5, 50.25, 300, 200}, PointerPlacement{"LEFT", 100, 50, 301, 201, 0, 0}},
      {"inside the second, above the first's top",
       {1300, -80, 200, 100},
       PointerPlacement{"RIGHT", 1300, -80, 200, 100, 1280, -100}},
      {"across the seam: the centre's output, cut",
       {1200, 100, 400, 100},
       PointerPlacement{"RIGHT", 1280, 100, 320, 100, 1280, -100}},
      {"off every output", {5000, 5000, 100, 100}, std::nullopt},
      {"centre in the gap left of the second", {-300, 500, 200, 100}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(place_pointer(c.area, outputs), c.placed);
  }
}

}  // namespace
}  // namespace vantelo::layer
