#include "overlay_loop.h"

#include <gtest/gtest.h>

#include <string>

#include "core/json.h"

namespace vantelo::layer {
namespace {

constexpr overlay::Millis kRefresh = 1000.0 / 60;

EventCommand event(const std::string& name, const std::string& payload) {
  return EventCommand{name, Json::parse(payload)};
}

// A loop on an 800 by 400 overlay, with text measured at 8 px a character.
struct Fixture {
  OverlayLoop loop{[](const std::string& line) { return 8.0 * double(line.size()); }, kRefresh};
  overlay::Millis now = 1000;

  Fixture(bool sized = true) {
    if (sized) loop.resize(800, 400, now);
  }

  // Runs frames at the pace the loop asks for until it goes idle; the last
  // step, or a failure when it never does within a minute.
  FrameStep run_until_idle() {
    FrameStep step = loop.frame(now);
    for (overlay::Millis until = now + 60'000; step.next_in; step = loop.frame(now)) {
      now += *step.next_in;
      if (now > until) {
        ADD_FAILURE() << "the loop never went idle";
        break;
      }
    }
    return step;
  }
};

TEST(LayerOverlayLoop, KeepsEventsUntilTheOverlayHasASizeAndThenPlacesThemInIt) {
  Fixture f(false);
  EXPECT_FALSE(f.loop.deliver(event("wisp", R"({"x":0.75,"y":0.25,"a":1})"), f.now));
  EXPECT_FALSE(f.loop.scene().wisp());
  const FrameStep step = f.loop.resize(800, 400, f.now);
  ASSERT_TRUE(f.loop.scene().wisp());
  EXPECT_DOUBLE_EQ(f.loop.scene().wisp()->target->x, 600);
  EXPECT_DOUBLE_EQ(f.loop.scene().wisp()->target->y, 100);
  EXPECT_TRUE(step.next_in);
}

TEST(LayerOverlayLoop, KeepsOnlyTheNewestEventsWhileWaiting) {
  const struct {
    int pulses_after;
    bool wisp_kept;
  } cases[] = {{int(OverlayLoop::kMaxPending) - 1, true}, {int(OverlayLoop::kMaxPending), false}};
  for (const auto& c : cases) {
    Fixture f(false);
    f.loop.deliver(event("wisp", R"({"x":0.5,"y":0.5,"a":1})"), f.now);
    for (int i = 0; i < c.pulses_after; ++i) f.loop.deliver(event("pulse", R"({"x":0.1,"y":0.1,"b":0})"), f.now);
    f.loop.resize(800, 400, f.now);
    EXPECT_EQ((f.loop.scene().wisp() != nullptr), c.wisp_kept) << c.pulses_after << " pulses after the wisp";
  }
}

TEST(LayerOverlayLoop, AnArmedWispAtRestStopsTheFramesAndANewEventIsPaintedAtOnce) {
  Fixture f;
  // The wisp fades in from nothing: frames start at once.
  const auto first = f.loop.deliver(event("wisp", R"({"x":0.5,"y":0.5,"a":1})"), f.now);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->next_in, kRefresh);
  const FrameStep rest = f.run_until_idle();
  EXPECT_FALSE(rest.next_in);
  // Nothing changes any more: a frame forced now paints nothing.
  f.now += 5000;
  EXPECT_TRUE(f.loop.frame(f.now).repaint.empty());

  // A pulse while idle: painted in the same turn, and frames run again.
  f.now += 20;
  const auto pulsed = f.loop.deliver(event("pulse", R"({"x":0.1,"y":0.1,"b":0})"), f.now);
  ASSERT_TRUE(pulsed);
  EXPECT_FALSE(pulsed->repaint.empty());
  EXPECT_EQ(pulsed->next_in, kRefresh);
  // While frames run, the next frame takes an event.
  EXPECT_FALSE(f.loop.deliver(event("wisp", R"({"x":0.25,"y":0.5,"a":1})"), f.now + 1));
  // A move after a long rest eases from where the wisp stands, with no leap.
  f.run_until_idle();
  f.now += 60'000;
  const auto moved = f.loop.deliver(event("wisp", R"({"x":0.75,"y":0.5,"a":1})"), f.now);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->next_in, kRefresh);
  EXPECT_DOUBLE_EQ(f.loop.scene().wisp()->position->x, 200);
}

TEST(LayerOverlayLoop, ARefusedPayloadChangesNothing) {
  Fixture f;
  f.loop.deliver(event("wisp", R"({"x":0.5,"y":0.5,"a":1})"), f.now);
  f.run_until_idle();
  for (const char* payload : {R"("x")", "null", R"({"x":"left","y":0.5,"a":1})", "[0.1,0.2]",
                              R"({"x":0.1,"y":0.5,"a":1,"from":{"id":"","slot":0}})"}) {
    EXPECT_FALSE(f.loop.deliver(event("wisp", payload), f.now)) << payload;
    EXPECT_DOUBLE_EQ(f.loop.scene().wisp()->target->x, 400) << payload;
  }
}

TEST(LayerOverlayLoop, ForgettingASenderRemovesItsWispAtOnceAndLeavesTheOthers) {
  Fixture f;
  f.loop.deliver(event("wisp", R"({"x":0.5,"y":0.5,"a":1})"), f.now);
  f.loop.deliver(event("wisp", R"({"x":0.25,"y":0.5,"a":1,"from":{"id":"p2","name":"Ana","slot":1}})"), f.now);
  f.run_until_idle();
  ASSERT_EQ(f.loop.scene().wisps().size(), 2u);
  const auto forgot = f.loop.deliver(event("forget-sender", R"({"id":"p2"})"), f.now);
  ASSERT_TRUE(forgot);
  EXPECT_FALSE(forgot->repaint.empty());
  EXPECT_FALSE(f.loop.scene().wisp("p2"));
  EXPECT_TRUE(f.loop.scene().wisp());
  // Nobody left to forget: nothing to paint.
  EXPECT_FALSE(f.loop.deliver(event("forget-sender", R"({"id":"p2"})"), f.now));
}

TEST(LayerOverlayLoop, AfterLosingItsPixelsTheNextFrameRepaintsTheMarks) {
  Fixture f;
  f.loop.deliver(event("wisp", R"({"x":0.5,"y":0.5,"a":1})"), f.now);
  f.run_until_idle();
  f.loop.forget_painted();
  const FrameStep step = f.loop.frame(f.now);
  EXPECT_FALSE(step.repaint.empty());
  EXPECT_FALSE(step.next_in);
}

TEST(LayerOverlayLoop, ANoteBeingTypedWakesTheLoopForItsCaretOnly) {
  Fixture f;
  f.loop.deliver(event("text", R"({"m":"n1","x":0.2,"y":0.2,"s":"hi","end":0,"keep":0})"), f.now);
  FrameStep step = f.loop.frame(f.now);
  for (int frames = 0; step.next_in && *step.next_in == kRefresh && frames < 1000; ++frames) {
    f.now += kRefresh;
    step = f.loop.frame(f.now);
  }
  // Between blinks the loop sleeps until the next one, at most half a second.
  ASSERT_TRUE(step.next_in);
  EXPECT_GT(*step.next_in, 0);
  EXPECT_LE(*step.next_in, 500);
}

}  // namespace
}  // namespace vantelo::layer
