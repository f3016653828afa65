#include "platform/window_follow.h"

#include <gtest/gtest.h>

namespace vantelo::platform {
namespace {

TEST(WindowAt, TheTopmostEligibleFrameHoldingThePointWins) {
  // Bottom to top: a large browser, a terminal over part of it, our own
  // overlay over everything, and a dock along the top.
  const std::vector<StackedWindow> stack = {
      {11, {0, 0, 1200, 800}, true},
      {22, {600, 300, 400, 300}, true},
      {33, {0, 0, 1440, 900}, false},
      {44, {0, 0, 1440, 30}, false},
  };
  struct Case {
    Point point;
    std::optional<std::uint64_t> expected;
  };
  const Case cases[] = {
      {{100, 100}, 11},             // only the browser's frame, under our own window
      {{700, 400}, 22},             // the terminal lies above the browser
      {{600, 300}, 22},             // the frame's top-left corner is inside
      {{1000, 400}, 11},            // right edge of the terminal is outside it
      {{10, 10}, 11},               // the dock and our window are skipped, not a stop
      {{1300, 850}, std::nullopt},  // only our own window is there
  };
  for (const auto& c : cases) EXPECT_EQ(window_at(stack, c.point), c.expected) << c.point.x << "," << c.point.y;
  EXPECT_EQ(window_at({}, {1, 1}), std::nullopt);
}

TEST(Framed, DecorationsGrowTheClientOnEachSide) {
  EXPECT_EQ(framed({100, 130, 640, 480}, {4, 6, 26, 8}), (Box{96, 104, 650, 514}));
}

TEST(BoxFractions, SurviveAMoveAndAResizeOfTheWindow) {
  const Box window{200, 100, 800, 600};
  const Box box{300, 250, 400, 250};
  const auto fractions = fractions_in(box, window);
  ASSERT_TRUE(fractions);
  EXPECT_EQ(*fractions, (BoxFractions{0.125, 0.25, 0.5, 0.41666666666666669}));
  EXPECT_EQ(box_at(*fractions, window), box);
  // Moved by (-150, 40) and made twice as wide: the box keeps its share.
  const Box moved = box_at(*fractions, {50, 140, 1600, 600});
  EXPECT_DOUBLE_EQ(moved.x, 250);
  EXPECT_DOUBLE_EQ(moved.y, 290);
  EXPECT_DOUBLE_EQ(moved.w, 800);
  EXPECT_DOUBLE_EQ(moved.h, 250);
  // A box reaching past the window's edge keeps fractions beyond 0..1.
  EXPECT_EQ(fractions_in({100, 100, 200, 100}, {200, 100, 100, 100}), (BoxFractions{-1, 0, 2, 1}));
  EXPECT_EQ(fractions_in(box, {0, 0, 0, 600}), std::nullopt);
  EXPECT_EQ(fractions_in(box, {0, 0, 800, -1}), std::nullopt);
}

TEST(FollowView, HintAndHoldForEachPresence) {
  EXPECT_EQ(follow_view(WindowPresence::shown, "Call — Guest"),
            (FollowView{"followed", "Following Call — Guest", false}));
  EXPECT_EQ(follow_view(WindowPresence::hidden, "Call"),
            (FollowView{"hidden", "The call window is hidden — pointing paused", true}));
  EXPECT_EQ(follow_view(WindowPresence::gone, "Call"),
            (FollowView{"gone", "The call window is gone — set the aim area again", true}));
}

class Follower : public ::testing::Test {
 protected:
  // A box of half the window's size in its middle.
  AimFollower follower{{0.25, 0.25, 0.5, 0.5}, "Call"};
  const Box window{0, 0, 800, 400};
};

TEST_F(Follower, AMovedOrResizedWindowMovesTheAreaAndRepeatsSayNothing) {
  auto first = follower.report(WindowPresence::shown, window, "Call");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->view.state, "followed");
  EXPECT_EQ(first->area, (Box{200, 100, 400, 200}));
  EXPECT_FALSE(follower.report(WindowPresence::shown, window, "Call"));

  auto moved = follower.report(WindowPresence::shown, {100, 50, 400, 200}, "Call");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->area, (Box{200, 100, 200, 100}));
  EXPECT_FALSE(moved->view.held);
}

TEST_F(Follower, HiddenHoldsAndShownAgainResumesWhereTheWindowIsNow) {
  ASSERT_TRUE(follower.report(WindowPresence::shown, window, "Call"));
  auto hidden = follower.report(WindowPresence::hidden, {}, "Call");
  ASSERT_TRUE(hidden);
  EXPECT_TRUE(hidden->view.held);
  EXPECT_FALSE(hidden->area);  // a hidden window's geometry means nothing
  EXPECT_FALSE(follower.report(WindowPresence::hidden, {}, "Call"));

  auto back = follower.report(WindowPresence::shown, {400, 0, 800, 400}, "Call");
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->view.held);
  EXPECT_EQ(back->area, (Box{600, 100, 400, 200}));
}

TEST_F(Follower, GoneIsFinalEvenIfTheIdComesBack) {
  ASSERT_TRUE(follower.report(WindowPresence::shown, window, "Call"));
  auto gone = follower.report(WindowPresence::gone, {}, "");
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->view.hint, "The call window is gone — set the aim area again");
  EXPECT_FALSE(follower.report(WindowPresence::shown, window, "Another program"));
}

TEST_F(Follower, ARenamedWindowRenamesTheHintButASizelessOneMovesNothing) {
  ASSERT_TRUE(follower.report(WindowPresence::shown, window, "Call"));
  auto renamed = follower.report(WindowPresence::shown, window, "Call — 2 people");
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed->view.hint, "Following Call — 2 people");
  EXPECT_FALSE(renamed->area);
  // A title that goes empty keeps the last one.
  EXPECT_FALSE(follower.report(WindowPresence::shown, window, ""));
  EXPECT_FALSE(follower.report(WindowPresence::shown, {0, 0, 0, 0}, "Call — 2 people"));
}

}  // namespace
}  // namespace vantelo::platform
