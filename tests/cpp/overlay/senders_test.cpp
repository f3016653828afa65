// Several hosts in one room, replayed with a fake clock: each payload's
// `from` keeps its marks apart, the caps count the room, and a sender can be
// cleared of its notes or forgotten altogether.
#include <gtest/gtest.h>

#include <string>

#include "overlay/constants.h"
#include "overlay/frame_plan.h"
#include "overlay/picture.h"
#include "overlay/scene.h"

namespace vantelo::overlay {
namespace {

constexpr double kWidth = 200;
constexpr double kHeight = 100;

Scene make_scene() {
  Scene scene([](const std::string& line) { return 9.0 * static_cast<double>(line.size()); });
  scene.set_viewport(kWidth, kHeight);
  return scene;
}

// A payload from sender `id` (the implicit sender when empty).
Json from(Json payload, const std::string& id, int slot = 1) {
  if (!id.empty()) payload["from"] = Json{{"id", id}, {"name", "Host " + id}, {"slot", slot}};
  return payload;
}

void wisp(Scene& scene, const std::string& id, double x, int a, Millis now) {
  if (scene.apply_wisp(from(Json{{"x", x}, {"y", 0.5}, {"a", a}}, id))) scene.start_loop(now);
}

void pulse(Scene& scene, const std::string& id, Millis now) {
  if (scene.apply_pulse(from(Json{{"x", 0.5}, {"y", 0.5}, {"b", 0}}, id), now)) scene.start_loop(now);
}

void note(Scene& scene, const std::string& id, const std::string& m, Millis now) {
  const Json payload{{"m", m}, {"x", 0.1}, {"y", 0.1}, {"s", m}, {"end", 1}, {"keep", 1}};
  if (scene.apply_text(from(payload, id), now)) scene.start_loop(now);
}

void run_frames(Scene& scene, Millis from, Millis to) {
  for (Millis T = from; T <= to; T += 16) scene.advance(T);
}

// "sender:m" of every note, in order.
std::vector<std::string> note_keys(const Scene& scene) {
  std::vector<std::string> keys;
  for (const Note& n : scene.notes()) keys.push_back(n.sender + ":" + n.id);
  return keys;
}

TEST(OverlaySenders, EachSenderHasItsOwnWispFadingAndEasingOnItsOwn) {
  Scene scene = make_scene();
  wisp(scene, "", 0.25, 1, 1000);
  wisp(scene, "p2", 0.75, 1, 1000);
  run_frames(scene, 1000, 2000);
  ASSERT_EQ(scene.wisps().size(), 2u);
  EXPECT_EQ(scene.wisps()[0].sender, "");
  EXPECT_EQ(scene.wisps()[1].sender, "p2");
  EXPECT_EQ(scene.wisps()[1].slot, 1);
  EXPECT_EQ(scene.wisps()[1].name, "Host p2");

  // p2 disarms and moves: only p2 fades and eases; the other stays put.
  wisp(scene, "p2", 0.5, 0, 2000);
  run_frames(scene, 2000, 5000);
  EXPECT_EQ(scene.wisp("p2")->visibility, 0);
  EXPECT_TRUE(scene.wisp("p2")->trail.empty());
  EXPECT_GT(scene.wisp()->visibility, 0.99);
  EXPECT_DOUBLE_EQ(scene.wisp()->position->x, 50);
  EXPECT_FALSE(scene.wisp()->trail.empty()) << "an armed wisp keeps recording where it stands";

  // Only one wisp is drawn now, and it carries no label.
  const Picture picture = picture_of(scene, 5000);
  ASSERT_EQ(picture.wisps.size(), 1u);
  EXPECT_EQ(picture.wisps[0].slot, 0);
  EXPECT_TRUE(picture.labels.empty());
}

TEST(OverlaySenders, PulsesAndNotesAreCappedForTheRoomOldestFirst) {
  Scene scene = make_scene();
  for (int i = 0; i <= kPulseCap; ++i) pulse(scene, i % 2 ? "b" : "a", 1000 + i);
  ASSERT_EQ(scene.pulses().size(), std::size_t(kPulseCap));
  EXPECT_EQ(scene.pulses().front().sender, "b") << "the first pulse, a's, went";
  EXPECT_EQ(scene.pulses().front().time, 1001);

  for (int i = 0; i <= kNoteCap; ++i) note(scene, i % 2 ? "b" : "a", std::to_string(i), 1000);
  const auto keys = note_keys(scene);
  ASSERT_EQ(keys.size(), std::size_t(kNoteCap));
  EXPECT_EQ(keys.front(), "b:1");
  EXPECT_EQ(keys.back(), "a:40");
}

TEST(OverlaySenders, NoteIdsAreEachSendersOwn) {
  Scene scene = make_scene();
  note(scene, "a", "n", 1000);
  note(scene, "b", "n", 1000);
  note(scene, "", "n", 1000);
  // An update and a removal reach only the sender's own note.
  EXPECT_TRUE(scene.apply_text(from(Json{{"m", "n"}, {"x", 0.9}, {"y", 0.1}, {"s", "moved"}}, "b"), 1100));
  scene.apply_text(from(Json{{"m", "n"}, {"s", ""}, {"end", 1}}, "a"), 1200);
  EXPECT_EQ(note_keys(scene), (std::vector<std::string>{"b:n", ":n"}));
  EXPECT_EQ(scene.notes()[0].lines[0], "moved");
  EXPECT_EQ(scene.notes()[0].name, "Host b");
  EXPECT_EQ(scene.notes()[1].lines[0], "n");
}

TEST(OverlaySenders, ClearMarksWithASenderTakesOnlyThatSendersNotes) {
  Scene scene = make_scene();
  for (const std::string id : {"a", "b", ""}) {
    wisp(scene, id, 0.5, 1, 1000);
    pulse(scene, id, 1000);
    note(scene, id, "n", 1000);
  }
  EXPECT_TRUE(scene.apply_clear_marks(from(Json::object(), "b")));
  EXPECT_EQ(note_keys(scene), (std::vector<std::string>{"a:n", ":n"}));
  EXPECT_EQ(scene.pulses().size(), 3u);
  EXPECT_TRUE(scene.wisp("b"));

  // Without a sender, every note goes, as it always did.
  for (const Json& everything : {Json(), Json::object()}) {
    note(scene, "b", "n", 1100);
    EXPECT_TRUE(scene.apply_clear_marks(everything)) << everything;
    EXPECT_TRUE(scene.notes().empty()) << everything;
  }
  EXPECT_EQ(scene.pulses().size(), 3u);
  EXPECT_EQ(scene.wisps().size(), 3u);
}

TEST(OverlaySenders, ForgettingASenderTakesAllItsMarksAndNothingElse) {
  Scene scene = make_scene();
  for (const std::string id : {"a", "b", ""}) {
    wisp(scene, id, 0.5, 1, 1000);
    pulse(scene, id, 1000);
    note(scene, id, "n", 1000);
  }
  run_frames(scene, 1000, 1100);
  EXPECT_TRUE(scene.apply_forget_sender(Json{{"id", "a"}}));
  std::vector<std::string> senders;
  for (const Wisp& w : scene.wisps()) senders.push_back(w.sender);
  EXPECT_EQ(senders, (std::vector<std::string>{"b", ""}));
  for (const Pulse& p : scene.pulses()) EXPECT_NE(p.sender, "a");
  EXPECT_EQ(scene.pulses().size(), 2u);
  EXPECT_EQ(note_keys(scene), (std::vector<std::string>{"b:n", ":n"}));
  EXPECT_FALSE(scene.wisp("b")->trail.empty());

  // Forgotten, the sender starts afresh: its next wisp appears in place.
  wisp(scene, "a", 0.1, 1, 1200);
  EXPECT_DOUBLE_EQ(scene.wisp("a")->position->x, 20);
  EXPECT_EQ(scene.wisp("a")->visibility, 0);

  // Nobody by that id, or no id: nothing changes and no frame is needed.
  const Json refused[] = {Json{{"id", "zz"}},
                          Json{{"id", ""}},
                          Json{{"id", 5}},
                          Json::object(),
                          Json("a"),
                          Json{{"id", std::string(65, 'x')}},
                          Json()};
  for (const Json& payload : refused) EXPECT_FALSE(scene.apply_forget_sender(payload)) << payload;
  EXPECT_EQ(scene.wisps().size(), 3u);
}

TEST(OverlaySenders, APayloadWhoseFromIsNotASenderIsRefusedWhole) {
  const Json bad_froms[] = {
      Json("p2"),
      Json::array({"p2"}),
      Json{{"slot", 1}},
      Json{{"id", ""}, {"slot", 1}},
      Json{{"id", std::string(65, 'x')}, {"slot", 1}},
      Json{{"id", 7}, {"slot", 1}},
      Json{{"id", "p2"}},
      Json{{"id", "p2"}, {"slot", 6}},
      Json{{"id", "p2"}, {"slot", -1}},
      Json{{"id", "p2"}, {"slot", 1.5}},
      Json{{"id", "p2"}, {"slot", "1"}},
      Json{{"id", "p2"}, {"slot", 1}, {"name", 3}},
      Json{{"id", "p2"}, {"slot", 1}, {"name", std::string(33, 'n')}},
      Json(),
  };
  Scene scene = make_scene();
  wisp(scene, "p2", 0.5, 1, 1000);
  note(scene, "p2", "n", 1000);
  for (const Json& bad : bad_froms) {
    EXPECT_FALSE(scene.apply_wisp(Json{{"x", 0.1}, {"y", 0.1}, {"a", 0}, {"from", bad}})) << bad;
    EXPECT_FALSE(scene.apply_pulse(Json{{"x", 0.1}, {"y", 0.1}, {"b", 0}, {"from", bad}}, 1100)) << bad;
    EXPECT_FALSE(scene.apply_text(Json{{"m", "n"}, {"x", 0.1}, {"y", 0.1}, {"s", "x"}, {"from", bad}}, 1100)) << bad;
    EXPECT_FALSE(scene.apply_text(Json{{"m", "n"}, {"s", ""}, {"end", 1}, {"from", bad}}, 1100)) << bad;
    EXPECT_FALSE(scene.apply_clear_marks(Json{{"from", bad}})) << bad;
  }
  EXPECT_FALSE(scene.apply_clear_marks(Json(5)));
  ASSERT_EQ(scene.wisps().size(), 1u);
  EXPECT_TRUE(scene.wisp("p2")->armed);
  EXPECT_TRUE(scene.pulses().empty());
  ASSERT_EQ(scene.notes().size(), 1u);
  EXPECT_EQ(scene.notes()[0].lines[0], "n");

  // The limits themselves pass: 64 characters of id (counted as characters,
  // not bytes), 32 of name, slots 0 and 5, 1.0 for 1, no name at all.
  const Json good_froms[] = {
      Json{{"id", std::string(64, 'x')}, {"slot", 0}, {"name", std::string(32, 'n')}},
      Json{{"id", "é" + std::string(63, 'x')}, {"slot", 5}, {"name", "é" + std::string(31, 'n')}},
      Json{{"id", "q"}, {"slot", 1.0}},
  };
  for (const Json& good : good_froms)
    EXPECT_TRUE(scene.apply_pulse(Json{{"x", 0.1}, {"y", 0.1}, {"b", 0}, {"from", good}}, 1100)) << good;
}

TEST(OverlaySenders, ANameIsOneLineOfText) {
  Scene scene = make_scene();
  scene.apply_wisp(Json{{"x", 0.5}, {"y", 0.5}, {"a", 1}, {"from", {{"id", "p"}, {"slot", 2}, {"name", "a\nb\tc"}}}});
  EXPECT_EQ(scene.wisp("p")->name, "a b c");
}

// Idle is per wisp: two wisps at rest ask for no frame; one moving keeps the
// frames coming for as long as it moves.
TEST(OverlaySenders, FramesStopOnlyWhenEveryWispIsAtRest) {
  Scene scene = make_scene();
  FramePlanner planner;
  wisp(scene, "", 0.25, 1, 1000);
  wisp(scene, "p2", 0.75, 1, 1000);
  Millis T = 1000;
  FramePlan plan;
  do {
    T += 16;
    scene.advance(T);
    plan = planner.plan(scene, T);
    ASSERT_LT(T, 10000) << "never at rest";
  } while (plan.animating);
  EXPECT_FALSE(plan.wake_at);

  wisp(scene, "p2", 0.8, 1, T);
  scene.advance(T + 16);
  plan = planner.plan(scene, T + 16);
  EXPECT_TRUE(plan.animating);
  EXPECT_FALSE(plan.repaint.empty());
}

TEST(OverlaySenders, SendersOfPastSessionsMakeWayOnceTheRoomsLimitIsReached) {
  // Every session brings new ids; a guest that stays up all day must not
  // keep every faded wisp it ever saw.
  Scene scene = make_scene();
  wisp(scene, "in-view", 0.5, 1, 0);
  for (int i = 1; i < kSenderCap; ++i) {
    wisp(scene, "past" + std::to_string(i), 0.5, 1, 0);
    wisp(scene, "past" + std::to_string(i), 0.5, 0, 0);
  }
  run_frames(scene, 0, 5000);  // the disarmed ones fade out completely
  ASSERT_EQ(scene.wisps().size(), static_cast<std::size_t>(kSenderCap));

  wisp(scene, "newcomer", 0.25, 1, 5000);
  wisp(scene, "another", 0.75, 1, 5000);

  ASSERT_EQ(scene.wisps().size(), static_cast<std::size_t>(kSenderCap));
  std::vector<std::string> kept;
  for (const Wisp& w : scene.wisps()) kept.push_back(w.sender);
  EXPECT_EQ(kept.front(), "in-view");  // still armed: never the one to go
  EXPECT_EQ(kept[1], "past3");         // the two oldest faded ones went
  EXPECT_EQ(kept[kept.size() - 2], "newcomer");
  EXPECT_EQ(kept.back(), "another");
}

}  // namespace
}  // namespace vantelo::overlay
