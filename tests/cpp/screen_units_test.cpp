// Global screen points (device pixels from the primary display's corner) to
// Qt's logical units and back, on one screen and on several, scaled and not.
#include <gtest/gtest.h>

#include <limits>

#include "core/screen_units.h"

namespace vantelo {
namespace {

using Screens = std::vector<ScreenScale>;

// Qt keeps each screen's corner at its device position and scales only what
// lies inside, so at a ratio of 2 a screen right of a 1440-pixel one starts at
// logical 1440 although the first one ends at 720.
const Screens kOne = {{{0, 0, 1440, 900}, 0, 0, 1, true}};
const Screens kOneDouble = {{{0, 0, 1440, 900}, 0, 0, 2, true}};
const Screens kOneAndAHalf = {{{0, 0, 2880, 1800}, 0, 0, 1.5, true}};
// LEFT (1440x900) beside RIGHT (1280x800, primary), both at 2.
const Screens kPair = {{{0, 0, 1440, 900}, 0, 0, 2, false}, {{1440, 0, 1280, 800}, 1440, 0, 2, true}};
// A toolkit that packs logical corners edge to edge instead: the second
// screen's logical corner is not its device corner.
const Screens kPacked = {{{0, 0, 2880, 1800}, 0, 0, 2, true}, {{2880, 0, 1920, 1080}, 1440, 0, 2, false}};

struct Placement {
  const char* what;
  const Screens* screens;
  PlainRect global;       // what a page asks for
  LogicalPoint position;  // what Qt is given
  LogicalSize size;
  ScreenFrame back;  // where that window then lies, read back
};

TEST(ScreenUnits, WindowsGoWhereTheGlobalRectangleSaysAndReadBackInGlobalPoints) {
  const Placement cases[] = {
      {"unscaled: unchanged", &kOne, {100, 50, 640, 480}, {100, 50}, {640, 480}, {{100, 50, 640, 480}, 1}},
      {"whole display at 2", &kOneDouble, {0, 0, 1440, 900}, {0, 0}, {720, 450}, {{0, 0, 1440, 900}, 2}},
      {"inside at 2", &kOneDouble, {100, 50, 640, 480}, {50, 25}, {320, 240}, {{100, 50, 640, 480}, 2}},
      // Half units round away from zero; the window reads back where it really is.
      {"odd pixels at 2", &kOneDouble, {101, 51, 641, 481}, {51, 26}, {321, 241}, {{102, 52, 642, 482}, 2}},
      {"at 1.5", &kOneAndAHalf, {300, 150, 1200, 900}, {200, 100}, {800, 600}, {{300, 150, 1200, 900}, 1.5}},
      {"left of the primary", &kPair, {-1440, 0, 1440, 900}, {0, 0}, {720, 450}, {{-1440, 0, 1440, 900}, 2}},
      {"the primary", &kPair, {0, 0, 1280, 800}, {1440, 0}, {640, 400}, {{0, 0, 1280, 800}, 2}},
      {"inside the primary", &kPair, {100, 50, 400, 300}, {1490, 25}, {200, 150}, {{100, 50, 400, 300}, 2}},
      {"inside the left one", &kPair, {-1340, 10, 400, 300}, {50, 5}, {200, 150}, {{-1340, 10, 400, 300}, 2}},
      {"packed corners", &kPacked, {2980, 100, 800, 600}, {1490, 50}, {400, 300}, {{2980, 100, 800, 600}, 2}},
      // Off every screen the nearest one's scale serves.
      {"beyond the right edge", &kOneDouble, {1600, 0, 200, 100}, {800, 0}, {100, 50}, {{1600, 0, 200, 100}, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto position = logical_position(*c.screens, c.global.x, c.global.y);
    ASSERT_TRUE(position.has_value());
    EXPECT_EQ(*position, c.position);
    const auto size = logical_size(*c.screens, *position, c.global.w, c.global.h);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(*size, c.size);
    EXPECT_EQ(device_frame(*c.screens, c.position, c.size), c.back);
  }
}

TEST(ScreenUnits, PicksTheScreenHoldingThePointElseTheNearest) {
  struct Probe {
    double x, y;
    int device, logical;
  } probes[] = {
      {0, 0, 0, 0},      {1439, 899, 0, 1},  // in logical units RIGHT's corner is nearer
      {1440, 0, 1, 1},   {2719, 799, 1, 1}, {1000, 850, 0, 0}, {-50, 20, 0, 0}, {3000, 100, 1, 1},
      {1500, 850, 1, 1}, {719, 449, 0, 0},  {900, 100, 0, 0},  // the gap between 720 and 1440: LEFT is nearer
  };
  for (const auto& p : probes) {
    EXPECT_EQ(screen_at_device(kPair, p.x, p.y), p.device) << p.x << "," << p.y;
    EXPECT_EQ(screen_at_logical(kPair, p.x, p.y), p.logical) << p.x << "," << p.y;
  }
}

TEST(ScreenUnits, RefusesWithoutScreensOrFiniteNumbersAndSurvivesOddInput) {
  EXPECT_EQ(screen_at_device({}, 0, 0), -1);
  EXPECT_EQ(logical_position({}, 0, 0), std::nullopt);
  EXPECT_EQ(logical_size({}, {0, 0}, 10, 10), std::nullopt);
  EXPECT_EQ(device_frame({}, {0, 0}, {10, 10}), std::nullopt);
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(logical_position(kOne, nan, 0), std::nullopt);
  EXPECT_EQ(logical_position(kOne, 0, -inf), std::nullopt);
  EXPECT_EQ(logical_size(kOne, {0, 0}, inf, 1), std::nullopt);
  // Absurd positions saturate instead of overflowing; sizes never reach zero.
  EXPECT_EQ(logical_position(kOne, 1e300, -1e300), (LogicalPoint{1000000000, -1000000000}));
  EXPECT_EQ(logical_size(kOneDouble, {0, 0}, 1, 0.2), (LogicalSize{1, 1}));
  // A ratio no toolkit reports counts as 1 rather than dividing by zero.
  const Screens broken = {{{0, 0, 100, 100}, 0, 0, 0, true}};
  EXPECT_EQ(logical_size(broken, {0, 0}, 50, 40), (LogicalSize{50, 40}));
  // Without a screen marked primary the first one's corner is the origin.
  const Screens unmarked = {{{500, 0, 1000, 1000}, 500, 0, 2, false}};
  EXPECT_EQ(logical_position(unmarked, 100, 0), (LogicalPoint{550, 0}));
}

}  // namespace
}  // namespace vantelo
