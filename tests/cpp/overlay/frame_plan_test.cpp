// The frame planner: what it repaints and when it asks for the next frame.
#include "overlay/frame_plan.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "overlay/constants.h"

namespace vantelo::overlay {
namespace {

double fake_width(const std::string& line) { return 9.0 * static_cast<double>(line.size()); }

// Stands in for a window: one scene, one planner that keeps its state between plans, and the plan
// from the latest step, which tests read after an event or a run of frames.
struct Window {
  Scene scene{fake_width};
  FramePlanner planner;
  FramePlan last;

  // At 320 × 240 a note at x 0.2 starts from 64 px, which the repaint-box bounds further down rely
  // on.
  Window() { scene.set_viewport(320, 240); }

  // An event at `now`, then that moment's plan, as a window does it.
  void event(const std::function<bool(Scene&)>& apply, Millis now) {
    // The order is the window's: apply the event, start the loop only when the scene reports a
    // change, advance the scene to `now`, then plan. Planning before advancing would plan the
    // previous moment.
    if (apply(scene)) scene.start_loop(now);
    scene.advance(now);
    last = planner.plan(scene, now);
  }
  // Frames every 16 ms from `from` to `to`, the last one included.
  void frames(Millis from, Millis to) {
    // `to` is reached only when it lies on the 16 ms grid from `from`. For example, 1000 to 1500
    // plans 32 frames, and the last is at 1496.
    for (Millis T = from; T <= to; T += 16) {
      scene.advance(T);
      last = planner.plan(scene, T);
    }
  }
};

auto wisp(double x, double y, int a) {
  // x and y are fractions of the viewport; `a` is 1 to arm the wisp and 0 to disarm it.
  return [=](Scene& s) { return s.apply_wisp(Json{{"x", x}, {"y", y}, {"a", a}}); };
}
auto note(const std::string& text, int end, int keep) {
  return [=](Scene& s) {
    // Each note is applied at 1000, whatever the event's time. `end` 1 finishes the note, and
    // `keep` 1 keeps it once finished.
    return s.apply_text(Json{{"m", "n"}, {"x", 0.2}, {"y", 0.2}, {"s", text}, {"end", end}, {"keep", keep}}, 1000);
  };
}

// Each setup settles the scene by 4000. One more frame at 4016 must then plan no repaint and no
// animation. The only case that asks to be woken is the finished, unkept note, whose fade starts
// at 6300.
TEST(OverlayFramePlan, SettledScenesNeitherRepaintNorAnimate) {
  struct Case {
    const char* name;
    std::function<void(Window&)> setup;  // leaves the scene settled by T 4000
    std::optional<Millis> wake_at;
  };
  const Case cases[] = {
      {"armed wisp at rest, its trail gone",
       [](Window& w) {
         w.event(wisp(0.2, 0.2, 1), 1000);
         w.frames(1000, 1500);
         w.event(wisp(0.8, 0.6, 1), 1500);
         w.frames(1500, 4000);
       },
       std::nullopt},
      {"kept note",
       [](Window& w) {
         w.event(note("kept", 1, 1), 1000);
         w.frames(1000, 4000);
       },
       std::nullopt},
      {"finished note before its fade",
       [](Window& w) {
         w.event(note("sent", 1, 0), 1000);
         w.frames(1000, 4000);
       },
       6300},
      {"wisp faded out",
       [](Window& w) {
         w.event(wisp(0.2, 0.2, 1), 1000);
         w.frames(1000, 1500);
         w.event(wisp(0.2, 0.2, 0), 1500);
         w.frames(1500, 4000);
       },
       std::nullopt},
  };
  for (const auto& c : cases) {
    Window w;
    c.setup(w);
    w.scene.advance(4016);
    const FramePlan plan = w.planner.plan(w.scene, 4016);
    EXPECT_TRUE(plan.repaint.empty()) << c.name;
    EXPECT_FALSE(plan.animating) << c.name;
    EXPECT_EQ(plan.wake_at, c.wake_at) << c.name;
  }
}

// An armed wisp at rest after a second of frames, then `next` at 2000.
std::function<void(Window&)> at_rest_then(std::function<bool(Scene&)> next) {
  // The second event comes at 2000, after the arming wisp's fade-in has had a second of frames to
  // settle.
  return [next](Window& w) {
    w.event(wisp(0.2, 0.2, 1), 1000);
    w.frames(1000, 2000);
    w.event(next, 2000);
  };
}

TEST(OverlayFramePlan, MovingMarksAnimate) {
  struct Case {
    const char* name;
    std::function<void(Window&)> setup;
    Millis at;
  };
  // Each case is checked at a moment when a mark is moving. The plan must then animate and set no
  // wake time, because frames already drive the scene.
  const Case cases[] = {
      {"wisp fading in", [](Window& w) { w.event(wisp(0.5, 0.5, 1), 1000); }, 1100},
      {"wisp easing", at_rest_then(wisp(0.8, 0.2, 1)), 2016},
      {"wisp fading out", at_rest_then(wisp(0.2, 0.2, 0)), 3000},
      {"pulse",
       [](Window& w) {
         w.event([](Scene& s) { return s.apply_pulse(Json{{"x", 0.5}, {"y", 0.5}}, 1000); }, 1000);
       },
       1500},
      {"finished note fading", [](Window& w) { w.event(note("sent", 1, 0), 1000); }, 6300},
      {"finished note at the end of its fade", [](Window& w) { w.event(note("sent", 1, 0), 1000); }, 7000},
  };
  for (const auto& c : cases) {
    Window w;
    c.setup(w);
    w.scene.advance(c.at);
    const FramePlan plan = w.planner.plan(w.scene, c.at);
    EXPECT_TRUE(plan.animating) << c.name;
    EXPECT_FALSE(plan.wake_at) << c.name;
  }
}

TEST(OverlayFramePlan, AnUnfinishedNotesCaretRepaintsTwiceASecond) {
  Window w;
  // An unfinished note repaints at once. Its caret then flips every 500 ms, so the planner asks to
  // wake at 1500 rather than animate.
  w.event(note("typing", 0, 0), 1000);
  EXPECT_FALSE(w.last.repaint.empty());
  EXPECT_FALSE(w.last.animating);
  EXPECT_EQ(w.last.wake_at, 1500);

  const struct {
    Millis at;
    bool repaint;
    Millis wake_at;
  } steps[] = {{1234, false, 1500}, {1499.9, false, 1500}, {1500, true, 2000}, {1700, false, 2000}, {2000, true, 2500}};
  for (const auto& step : steps) {
    w.scene.advance(step.at);
    const FramePlan plan = w.planner.plan(w.scene, step.at);
    EXPECT_EQ(!plan.repaint.empty(), step.repaint) << step.at;
    EXPECT_FALSE(plan.animating) << step.at;
    EXPECT_EQ(plan.wake_at, step.wake_at) << step.at;
  }
}

TEST(OverlayFramePlan, TheEarliestWakeWins) {
  Window w;
  w.event(note("sent", 1, 0), 1000);  // fade starts at 6300
  w.event(
      [](Scene& s) {
        return s.apply_text(Json{{"m", "t"}, {"x", 0.5}, {"y", 0.5}, {"s", "typing"}, {"end", 0}, {"keep", 0}}, 5900);
      },
      5900);
  // The typing note's caret wakes at 6000, the next 500 ms boundary after 5900, which is before
  // the other note's fade at 6300.
  EXPECT_EQ(w.last.wake_at, 6000);
  w.scene.advance(6200);
  // At 6200 the caret's next flip is 6500, so the fade at 6300 is now the earliest wake.
  EXPECT_EQ(w.planner.plan(w.scene, 6200).wake_at, 6300);
}

TEST(OverlayFramePlan, ChangedMarksRepaintWhereTheyWereAndWhereTheyAre) {
  Window w;
  w.event(note("kept", 1, 1), 1000);
  ASSERT_EQ(w.last.repaint.size(), 1u);
  const Box before = w.last.repaint[0];
  // The box covers the note's drawn box with room for antialiasing.
  EXPECT_LT(before.x, 0.2 * 320 + 18);
  // With 9 px per character, "kept" is 36 px wide. The box must begin left of 82 and reach past
  // 148.
  EXPECT_GT(before.x + before.w, 0.2 * 320 + 18 + 4 * 9 + 30);

  w.event(
      [](Scene& s) {
        return s.apply_text(Json{{"m", "n"}, {"x", 0.5}, {"y", 0.5}, {"s", "moved"}, {"end", 1}, {"keep", 1}}, 1100);
      },
      1100);
  ASSERT_EQ(w.last.repaint.size(), 2u);
  // Exactly one of the two boxes starts where the old one did: one covers the old place and the
  // other the new place.
  EXPECT_TRUE((w.last.repaint[0].x == before.x) != (w.last.repaint[1].x == before.x));

  w.event([](Scene& s) { return s.apply_clear_marks(); }, 1200);
  ASSERT_EQ(w.last.repaint.size(), 1u);
  // Clearing repaints only where the moved note, at x 0.5, was last drawn, which lies right of the
  // first box.
  EXPECT_GT(w.last.repaint[0].x, before.x);

  // A window that lost its pixels repaints every mark.
  w.event(note("again", 1, 1), 1300);
  w.frames(1300, 1400);
  EXPECT_TRUE(w.last.repaint.empty());
  w.planner.forget_painted();
  // After forget_painted the planner treats nothing as painted, so the lone note is repainted
  // although it has not changed.
  EXPECT_EQ(w.planner.plan(w.scene, 1400).repaint.size(), 1u);
}

// One armed wisp is painted at once half a beat after the last frame; while
// two hosts point, their marks wait for the beat, however old the frame; a
// disarmed wisp fading beside one armed one counts for nothing.
TEST(OverlayFramePlan, AMarkIsPaintedAtOnceOnlyWhileOneWispIsArmed) {
  auto from = [](const char* id) { return Json{{"id", id}, {"name", id}, {"slot", 1}}; };
  auto armed = [&](const char* id, int a) {
    // Each wisp names the host it comes from; `a` 0 disarms that host's wisp.
    return [=](Scene& s) { return s.apply_wisp(Json{{"x", 0.5}, {"y", 0.5}, {"a", a}, {"from", from(id)}}); };
  };
  struct Case {
    const char* what;
    std::vector<std::function<bool(Scene&)>> marks;
    Millis since_painted;
    bool at_once;
  };
  const std::vector<Case> cases{
      {"no wisp", {}, 8, true},
      {"one host, under half a beat", {armed("a", 1)}, 7.9, false},
      {"one host, half a beat", {armed("a", 1)}, 8, true},
      {"two hosts", {armed("a", 1), armed("b", 1)}, 16, false},
      {"two hosts, one disarmed", {armed("a", 1), armed("b", 1), armed("b", 0)}, 8, true},
  };
  for (const auto& c : cases) {
    Window w;
    // Every mark is applied at time 0.
    for (const auto& mark : c.marks) w.event(mark, 0);
    // The beat is 16 ms, so half a beat is 8 ms. Hence 7.9 is too early and 8 is not.
    EXPECT_EQ(paint_mark_at_once(w.scene, c.since_painted, 16), c.at_once) << c.what;
  }
}

}  // namespace
}  // namespace vantelo::overlay
