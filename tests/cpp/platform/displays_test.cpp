/*
 * Tests the display helpers: display_label picks a name, "Main display" or a position label;
 * describe_displays turns raw monitor readings into displays whose bounds are shifted so that the
 * primary sits at 0,0; and primary_origin with to_global apply the same shift to a pointer
 * position.
 */
#include "platform/displays.h"

#include <gtest/gtest.h>

namespace vantelo::platform {
namespace {

TEST(DisplayLabel, NameFirstThenMainThenPosition) {
  struct Case {
    std::string name;
    bool primary;
    double x, y;
    std::string expected;
  };
  // A name always wins; without one, the primary is "Main display" and any other is labelled by
  // its position truncated toward zero: -0.9 gives 0, -1.9 gives -1, and 2560.999 gives 2560.
  const Case cases[] = {
      {"Built-in Retina Display", true, 0, 0, "Built-in Retina Display"},
      {"DP-1", false, -1920, 0, "DP-1"},
      {"", true, 0, 0, "Main display"},
      {"", false, -1920, 0, "Display at -1920,0"},
      {"", false, 1440.5, -200.0, "Display at 1440,-200"},
      {"", false, -0.9, -1.9, "Display at 0,-1"},
      {"", false, 2560.999, 1080.001, "Display at 2560,1080"},
  };
  for (const auto& c : cases) EXPECT_EQ(display_label(c.name, c.primary, c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST(DescribeDisplays, BoundsAreRelativeToThePrimaryInTheServersOrder) {
  // A monitor left of the primary, listed first, as the server may list it.
  std::vector<MonitorReading> monitors = {
      {"70", "", 0, 0, 1440, 900, 0, false},
      {"71", "RIGHT", 1440, 0, 1280, 800, 2.0, true},
  };
  // The primary's raw x is 1440, so the left monitor's 0 becomes 0 - 1440 = -1440; a scale of 0
  // reads as 1.0, 2.0 is kept, and the server's order is kept.
  auto displays = describe_displays(monitors);
  ASSERT_EQ(displays.size(), 2u);
  EXPECT_EQ(displays[0].id, "70");
  EXPECT_EQ(displays[0].x, -1440);
  EXPECT_EQ(displays[0].y, 0);
  EXPECT_EQ(displays[0].w, 1440);
  EXPECT_EQ(displays[0].label, "Display at -1440,0");
  EXPECT_EQ(displays[0].scale, 1.0);
  EXPECT_FALSE(displays[0].is_primary);
  EXPECT_EQ(displays[1].id, "71");
  EXPECT_EQ(displays[1].x, 0);
  EXPECT_EQ(displays[1].label, "RIGHT");
  EXPECT_EQ(displays[1].scale, 2.0);
  EXPECT_TRUE(displays[1].is_primary);
}

TEST(DescribeDisplays, WithoutAMarkedPrimaryTheFirstIsMain) {
  // With no primary flagged, the first becomes main and the origin is (100, 50): the second's 900
  // - 100 = 800 and 50 - 50 = 0; a scale of -1 also reads as 1.0.
  auto displays = describe_displays({{"5", "", 100, 50, 800, 600, 0, false}, {"6", "", 900, 50, 800, 600, -1, false}});
  ASSERT_EQ(displays.size(), 2u);
  EXPECT_TRUE(displays[0].is_primary);
  EXPECT_EQ(displays[0].label, "Main display");
  EXPECT_EQ(displays[0].x, 0);
  EXPECT_EQ(displays[1].label, "Display at 800,0");
  EXPECT_EQ(displays[1].scale, 1.0);
  EXPECT_TRUE(describe_displays({}).empty());
}

TEST(ToGlobal, APointerLeftOfThePrimaryIsNegative) {
  std::vector<MonitorReading> monitors = {{"1", "LEFT", 0, 0, 1440, 900, 0, false},
                                          {"2", "RIGHT", 1440, 0, 1280, 800, 0, true}};
  // The origin is the primary's raw top-left corner, (1440, 0), and to_global subtracts it: 100 -
  // 1440 = -1340. With no monitors the origin is 0,0.
  const Point origin = primary_origin(monitors);
  EXPECT_EQ(to_global({100, 300}, origin), (Point{-1340, 300}));
  EXPECT_EQ(to_global({1440, 0}, origin), (Point{0, 0}));
  EXPECT_EQ(to_global({2000.5, 799}, origin), (Point{560.5, 799}));
  EXPECT_EQ(primary_origin({}), (Point{0, 0}));
}

}  // namespace
}  // namespace vantelo::platform
