// The overlay's model, replayed with a fake clock: what each payload does to
// the scene and what frames do to it over time.
#include "overlay/scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "overlay/constants.h"
#include "overlay/picture.h"

namespace vantelo::overlay {
namespace {

// Every test maps fractions of this viewport to pixels, so x 0.5 lands at 100 and y 0.5 at 50, and
// a clamped x of 1.7 ends at 200.
constexpr double kWidth = 200;
constexpr double kHeight = 100;

// Each character is 9 px wide, as in a 15 px monospace face.
double fake_width(const std::string& line) { return 9.0 * static_cast<double>(line.size()); }

// A fresh scene per test, measured with fake_width, so line widths are exact multiples of 9 and no
// state leaks between cases.
Scene make_scene() {
  Scene scene(fake_width);
  scene.set_viewport(kWidth, kHeight);
  return scene;
}

// Applies an event at `now` the way a window does: start the loop when asked.
void wisp(Scene& scene, double x, double y, int a, Millis now) {
  if (scene.apply_wisp(Json{{"x", x}, {"y", y}, {"a", a}})) scene.start_loop(now);
}

// Every note sits at (0.1, 0.1), that is (20, 10); end and keep are passed as ints because only
// the number 1 counts as a flag.
void text(Scene& scene, const std::string& id, const std::string& s, int end, int keep, Millis now) {
  if (scene.apply_text(Json{{"m", id}, {"x", 0.1}, {"y", 0.1}, {"s", s}, {"end", end}, {"keep", keep}}, now)) {
    scene.start_loop(now);
  }
}

// Frames every 16 ms from `from` to `to`; returns what the last one returned.
bool run_frames(Scene& scene, Millis from, Millis to) {
  // Starts true so a range with from after to reports alive without advancing; `to` itself is
  // included, so 1000 to 1400 runs 26 frames, the last at 1400.
  bool alive = true;
  for (Millis T = from; T <= to; T += 16) alive = scene.advance(T);
  return alive;
}

TEST(OverlayScene, FirstArmedWispAppearsInPlaceAndFadesIn) {
  Scene scene = make_scene();
  wisp(scene, 0.5, 0.5, 1, 1000);
  ASSERT_TRUE(scene.wisp()->position);
  EXPECT_DOUBLE_EQ(scene.wisp()->position->x, 100);
  EXPECT_DOUBLE_EQ(scene.wisp()->position->y, 50);
  EXPECT_EQ(scene.wisp()->visibility, 0);

  // A frame stamped at the event's own time applies no time, yet an armed
  // wisp at visibility 0 keeps the loop alive.
  EXPECT_TRUE(scene.advance(1000));
  EXPECT_EQ(scene.wisp()->visibility, 0);
  EXPECT_TRUE(scene.running());

  // One 16 ms step moves visibility from 0 toward 1 by the exponential fraction 1 - exp(-16 /
  // tau), while the position stays put.
  scene.advance(1016);
  EXPECT_NEAR(scene.wisp()->visibility, 1 - std::exp(-16 / kFadeInTau), 1e-12);
  EXPECT_DOUBLE_EQ(scene.wisp()->position->x, 100);
}

TEST(OverlayScene, WispEasesTowardANewTargetWithTheFollowConstant) {
  Scene scene = make_scene();
  wisp(scene, 0.5, 0.5, 1, 1000);
  // After 400 ms at rest at x 100, a target at x 1.0 is 200 px away, so one frame covers the
  // fraction k of the 100 px gap.
  run_frames(scene, 1000, 1400);
  wisp(scene, 1.0, 0.5, 1, 1400);
  scene.advance(1416);
  const double k = 1 - std::exp(-16 / kFollowTau);
  EXPECT_NEAR(scene.wisp()->position->x, 100 + 100 * k, 1e-9);
  ASSERT_FALSE(scene.wisp()->trail.empty());
  // The trail's newest point is stamped with the frame's time, not the event's.
  EXPECT_EQ(scene.wisp()->trail.back().time, 1416);
}

TEST(OverlayScene, PositionsAreClampedToTheViewportWhenTheyArrive) {
  struct Case {
    double x, y, want_x, want_y;
  };
  // Below 0 clamps to 0, above 1 clamps to the viewport's size: -0.2 gives 0, 1.7 gives 200, -3
  // gives 0 and 9 gives 100.
  const Case cases[] = {{-0.2, 0.5, 0, 50}, {1.7, 0.5, kWidth, 50}, {0.5, -3, 100, 0}, {0.5, 9, 100, kHeight}};
  for (const auto& c : cases) {
    Scene scene = make_scene();
    scene.apply_wisp(Json{{"x", c.x}, {"y", c.y}, {"a", 1}});
    // Pulses and notes are clamped on arrival too, so all three kinds are checked against the same
    // expected point.
    scene.apply_pulse(Json{{"x", c.x}, {"y", c.y}, {"b", 0}}, 0);
    scene.apply_text(Json{{"m", "n"}, {"x", c.x}, {"y", c.y}, {"s", "hi"}, {"end", 0}, {"keep", 0}}, 0);
    for (const Point p : {*scene.wisp()->position, scene.pulses()[0].at, scene.notes()[0].at}) {
      EXPECT_DOUBLE_EQ(p.x, c.want_x) << c.x;
      EXPECT_DOUBLE_EQ(p.y, c.want_y) << c.y;
    }
    // A later resize does not move what is already placed.
    scene.set_viewport(kWidth * 2, kHeight * 2);
    EXPECT_DOUBLE_EQ(scene.wisp()->position->x, c.want_x);
  }
}

TEST(OverlayScene, UnarmedWispFadesOutAndTheLoopStops) {
  Scene scene = make_scene();
  wisp(scene, 0.5, 0.5, 1, 1000);
  run_frames(scene, 1000, 2000);
  EXPECT_GT(scene.wisp()->visibility, 0.99);

  // Disarmed at 2000; `hidden` records the first frame whose visibility reads exactly 0, and the
  // 5000 bound stops a loop that never ends.
  wisp(scene, 0.5, 0.5, 0, 2000);
  Millis T = 2000;
  std::optional<Millis> hidden;
  while (scene.advance(T)) {
    if (!hidden && scene.wisp()->visibility == 0) hidden = T;
    T += 16;
    ASSERT_LT(T, 5000) << "the loop never stopped";
  }
  EXPECT_EQ(scene.wisp()->visibility, 0);
  EXPECT_TRUE(scene.wisp()->trail.empty());
  EXPECT_FALSE(scene.running());
  // Visibility falls below the floor after about 320·ln(250) ms and snaps
  // to 0; the trail stopped growing below 0.01, after 320·ln(100) ms, and
  // its last point lives 600 ms more.
  ASSERT_TRUE(hidden);
  // A 20 ms tolerance allows for frames landing only every 16 ms.
  EXPECT_NEAR(*hidden - 2000, kFadeOutTau * std::log(1 / kVisibilityFloor), 20);
  EXPECT_NEAR(T - 2000, kFadeOutTau * std::log(1 / kTrailThreshold) + kTrailLife, 20);

  // Fully faded: an unarmed wisp jumps, with no slide.
  wisp(scene, 0.1, 0.1, 0, T + 100);
  EXPECT_DOUBLE_EQ(scene.wisp()->position->x, 20);
  // An armed one after the pause fades in where it was and eases over.
  wisp(scene, 0.9, 0.9, 1, T + 200);
  EXPECT_DOUBLE_EQ(scene.wisp()->position->x, 20);
  scene.advance(T + 216);
  EXPECT_GT(scene.wisp()->position->x, 20);
  EXPECT_LT(scene.wisp()->position->x, 180);
}

TEST(OverlayScene, StepsAreCappedAndNeverNegative) {
  struct Case {
    const char* name;
    Millis frame;
    double want_visibility;
  };
  // The first case's frame is 5000 ms after the event, so only the capped step is applied; the
  // second is stamped 8 ms before it, so the negative gap applies nothing.
  const Case cases[] = {
      {"long gap applies 100 ms", 1000 + 5000, 1 - std::exp(-kFrameStepCap / kFadeInTau)},
      {"stamp before the event applies nothing", 1000 - 8, 0},
  };
  for (const auto& c : cases) {
    Scene scene = make_scene();
    wisp(scene, 0.5, 0.5, 1, 1000);
    scene.advance(c.frame);
    EXPECT_NEAR(scene.wisp()->visibility, c.want_visibility, 1e-12) << c.name;
    // The stamp is recorded as the last frame in both cases, even when no time was applied.
    EXPECT_EQ(scene.last_frame(), c.frame) << c.name;
  }
}

TEST(OverlayScene, AResumedLoopStepsFromTheResumption) {
  Scene scene = make_scene();
  wisp(scene, 0.25, 0.5, 1, 1000);
  run_frames(scene, 1000, 2000);
  // The window slept with the wisp at rest; a new target arrives much later.
  scene.apply_wisp(Json{{"x", 0.75}, {"y", 0.5}, {"a", 1}});
  // Frames were never stopped, so start_loop returns false; resume resets the step base so the
  // frame at 9016 applies 16 ms rather than a step from the frame at 2000, moving x from 50 toward
  // 150.
  EXPECT_FALSE(scene.start_loop(9000));  // the scene never stopped: a kept loop
  scene.resume(9000);
  scene.advance(9016);
  EXPECT_NEAR(scene.wisp()->position->x, 50 + 100 * (1 - std::exp(-16 / kFollowTau)), 1e-9);
}

TEST(OverlayScene, PulsesKeepTheNewestFortyAndExpire) {
  Scene scene = make_scene();
  // Pulses stamped 1000 to 1040; the forty-first pushes out the oldest, so index 0 is i = 1 and
  // index 1 is i = 2.
  for (int i = 0; i < 41; ++i) scene.apply_pulse(Json{{"x", 0.5}, {"y", 0.5}, {"b", i % 3}}, 1000 + i);
  ASSERT_EQ(scene.pulses().size(), 40u);
  EXPECT_EQ(scene.pulses().front().time, 1001);
  EXPECT_EQ(scene.pulses().back().time, 1040);
  EXPECT_TRUE(scene.pulses()[1].double_ring);   // b 2
  EXPECT_FALSE(scene.pulses()[0].double_ring);  // b 1

  scene.start_loop(1040);
  // At exactly kPulseLife after 1040 the newest pulse is still kept; one ms later every pulse is
  // gone and advance reports nothing left to animate.
  EXPECT_TRUE(scene.advance(1040 + kPulseLife));
  EXPECT_EQ(scene.pulses().size(), 1u);
  EXPECT_FALSE(scene.advance(1041 + kPulseLife));
  EXPECT_TRUE(scene.pulses().empty());
}

TEST(OverlayScene, FinishedNoteFadesFrom5300AndIsGoneAfter6000UnlessKept) {
  struct Case {
    Millis age;
    std::optional<double> alpha;  // unkept; none: no longer drawn
    bool unkept_remains;
  };
  // Alpha falls linearly from 5300 to 6000 ms of age: at 5650, 350 of the 700 ms have passed,
  // giving 0.5; at 6000 the note is still present at alpha 0 and at 6001 it is removed.
  const Case cases[] = {
      {0, 1.0, true}, {5300, 1.0, true}, {5650, 0.5, true}, {6000, 0.0, true}, {6001, std::nullopt, false}};
  for (const auto& c : cases) {
    Scene scene = make_scene();
    // The unfinished note comes first and the kept one last, so back() is the kept note with alpha
    // 1.
    text(scene, "typing", "draft", 0, 0, 100);
    text(scene, "gone", "bye", 1, 0, 1000);
    text(scene, "kept", "stay", 1, 1, 1000);
    scene.advance(1000 + c.age);

    const Note* gone = nullptr;
    for (const auto& note : scene.notes()) {
      if (note.id == "gone") gone = &note;
    }
    EXPECT_EQ(gone != nullptr, c.unkept_remains) << c.age;
    if (gone) {
      const auto alpha = note_alpha(*gone, 1000 + c.age);
      ASSERT_TRUE(alpha.has_value());
      EXPECT_NEAR(*alpha, *c.alpha, 1e-12) << c.age;
    }
    // The kept and the unfinished notes stay whatever the age.
    EXPECT_EQ(scene.notes().size(), c.unkept_remains ? 3u : 2u) << c.age;
    EXPECT_EQ(note_alpha(scene.notes().back(), 1000 + c.age), 1.0);
  }
}

TEST(OverlayScene, AnUpdateRestartsTheNotesClockAndKeepsItsPlace) {
  Scene scene = make_scene();
  text(scene, "a", "one", 1, 0, 1000);
  text(scene, "b", "two", 1, 0, 1000);
  // Updating "a" at 5000 restarts its age, so at 7100 it is 2100 ms old while "b", at 6100 ms, is
  // gone.
  text(scene, "a", "one\nand two", 1, 0, 5000);
  scene.advance(7100);
  ASSERT_EQ(scene.notes().size(), 1u);
  const Note& a = scene.notes()[0];
  EXPECT_EQ(a.id, "a");
  EXPECT_EQ(a.lines, (std::vector<std::string>{"one", "and two"}));
  // 3 and 7 characters at 9 px each.
  EXPECT_EQ(a.line_widths, (std::vector<double>{27, 63}));
}

TEST(OverlayScene, EmptyFinishedTextRemovesTheNoteEvenWhenKept) {
  Scene scene = make_scene();
  text(scene, "k", "stay", 1, 1, 1000);
  // Removal needs no position.
  EXPECT_FALSE(scene.apply_text(Json{{"m", "k"}, {"s", ""}, {"end", 1}}, 1100));
  EXPECT_TRUE(scene.notes().empty());

  // Empty but unfinished is a note: a box with only the caret.
  text(scene, "e", "", 0, 0, 1200);
  ASSERT_EQ(scene.notes().size(), 1u);
  EXPECT_EQ(scene.notes()[0].lines, (std::vector<std::string>{""}));
}

TEST(OverlayScene, TheFortyFirstIdRemovesTheFirstInserted) {
  Scene scene = make_scene();
  // Forty ids fill the notes to their cap.
  for (int i = 0; i < 40; ++i) text(scene, "n" + std::to_string(i), "x", 1, 1, 1000 + i);
  text(scene, "n0", "updated", 1, 1, 2000);  // recent, but still first in the order
  // The new id evicts n0, the first inserted, despite its recent update.
  text(scene, "n40", "new", 1, 1, 2001);
  ASSERT_EQ(scene.notes().size(), 40u);
  EXPECT_EQ(scene.notes().front().id, "n1");
  EXPECT_EQ(scene.notes().back().id, "n40");
}

TEST(OverlayScene, ClearMarksRemovesNotesOnly) {
  Scene scene = make_scene();
  wisp(scene, 0.5, 0.5, 1, 1000);
  scene.apply_pulse(Json{{"x", 0.2}, {"y", 0.2}, {"b", 0}}, 1000);
  text(scene, "k", "kept", 1, 1, 1000);
  text(scene, "t", "typing", 0, 0, 1000);
  // Returns true since notes were removed; the pulse and the armed wisp are untouched.
  EXPECT_TRUE(scene.apply_clear_marks());
  EXPECT_TRUE(scene.notes().empty());
  EXPECT_EQ(scene.pulses().size(), 1u);
  EXPECT_TRUE(scene.wisp()->position);
  EXPECT_TRUE(scene.wisp()->armed);
}

TEST(OverlayScene, BadPayloadsLeaveTheSceneAlone) {
  const double inf = std::numeric_limits<double>::infinity();
  // Each entry is not an object, lacks a coordinate, or has one that is not a finite number.
  const Json bad_places[] = {
      Json(),
      Json::array({0.5, 0.5}),
      Json("x"),
      Json{{"x", "0.5"}, {"y", 0.5}},
      Json{{"x", 0.5}},
      Json{{"x", true}, {"y", 0.5}},
      Json{{"x", inf}, {"y", 0.5}},
      Json{{"x", 0.5}, {"y", nullptr}},
  };
  Scene scene = make_scene();
  wisp(scene, 0.5, 0.5, 1, 1000);
  text(scene, "n", "note", 0, 0, 1000);
  for (const Json& payload : bad_places) {
    EXPECT_FALSE(scene.apply_wisp(payload)) << payload;
    EXPECT_FALSE(scene.apply_pulse(payload, 1100)) << payload;
    // Adds id, text and end to each bad place so only the position is faulty; non-objects become
    // an object with no position.
    Json note = payload.is_object() ? payload : Json::object();
    note.update(Json{{"m", "n"}, {"s", "changed"}, {"end", 0}});
    EXPECT_FALSE(scene.apply_text(note, 1100)) << note;
  }
  const Json bad_texts[] = {
      Json{{"x", 0.5}, {"y", 0.5}, {"s", "no id"}},
      Json{{"m", 7}, {"x", 0.5}, {"y", 0.5}, {"s", "id not a string"}},
      Json{{"m", "n"}, {"x", 0.5}, {"y", 0.5}, {"s", Json::array({"a"})}},
      Json{{"m", "n"}, {"s", nullptr}, {"end", 1}},
  };
  // Missing id, an id that is not a string, text that is an array, and finished text that is null.
  for (const Json& payload : bad_texts) EXPECT_FALSE(scene.apply_text(payload, 1100)) << payload;

  // The wisp's target is still the first event's x of 100 and the note keeps its original line.
  EXPECT_DOUBLE_EQ(scene.wisp()->target->x, 100);
  EXPECT_TRUE(scene.wisp()->armed);
  EXPECT_TRUE(scene.pulses().empty());
  ASSERT_EQ(scene.notes().size(), 1u);
  EXPECT_EQ(scene.notes()[0].lines[0], "note");
}

TEST(OverlayScene, FlagsCountOnlyWhenTheyAreTheNumberOne) {
  struct Case {
    Json a;
    bool armed;
  };
  // Only 1 and 1.0 arm; true, the string "1", 2 and null leave the wisp unarmed.
  const Case cases[] = {{1, true}, {1.0, true}, {true, false}, {"1", false}, {2, false}, {Json(), false}};
  for (const auto& c : cases) {
    Scene scene = make_scene();
    scene.apply_wisp(Json{{"x", 0.5}, {"y", 0.5}, {"a", c.a}});
    EXPECT_EQ(scene.wisp()->armed, c.armed) << c.a;
  }
}

TEST(OverlayScene, LineWidthsAreMeasuredOncePerUpdate) {
  int calls = 0;
  // Counts each measurement so the test can show widths come only from apply_text.
  Scene scene([&](const std::string& line) {
    ++calls;
    return fake_width(line);
  });
  scene.set_viewport(kWidth, kHeight);
  text(scene, "n", "two\nlines", 0, 0, 1000);
  // Two lines give two calls; later frames and picture_of measure nothing more.
  EXPECT_EQ(calls, 2);
  run_frames(scene, 1000, 2000);
  picture_of(scene, 2000);
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace vantelo::overlay
