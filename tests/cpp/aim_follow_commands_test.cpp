// follow_aim against a scripted window tracker: which window is followed,
// the fractions kept and stored, and what the control page hears as the
// window moves, is hidden and goes.
#include <gtest/gtest.h>

#include <map>

#include "commands/command_context.h"
#include "commands/dispatcher.h"
#include "host_fakes.h"
#include "platform/window_tracker.h"

namespace vantelo {
namespace {

using platform::Box;
using platform::TrackedWindow;
using platform::WindowPresence;

// Stands in for the platform window tracker. window_at returns the first window, in id order,
// whose client box holds the point. follow records the id and keeps the report handler. stop
// counts the call and drops the handler, so report() fails its assertion once following has
// stopped.
class ScriptedTracker final : public platform::WindowTracker {
 public:
  bool available() const override { return is_available; }
  std::optional<TrackedWindow> window_at(platform::Point point) override {
    for (const auto& [id, window] : windows)
      if (window.client.contains(point)) return window;
    return std::nullopt;
  }
  std::optional<TrackedWindow> window(std::uint64_t id) override {
    auto found = windows.find(id);
    if (found == windows.end()) return std::nullopt;
    return found->second;
  }
  Status follow(std::uint64_t id, platform::WindowReportHandler on_report) override {
    followed = id;
    handler = std::move(on_report);
    return Status::success();
  }
  void stop() override {
    ++stops;
    handler = nullptr;
  }

  bool is_available = true;
  std::map<std::uint64_t, TrackedWindow> windows;
  std::optional<std::uint64_t> followed;
  platform::WindowReportHandler handler;
  int stops = 0;
};

struct AimFollow : ::testing::Test {
  // Window 7, "Call", has its client box at x 100, y 100, size 800 by 600, and every test starts
  // from it.
  AimFollow() {
    add_aim_follow_commands(dispatcher, events, tracker);
    tracker.windows[7] = {7, "Call", {100, 100, 800, 600}};
  }
  // The window argument defaults to null, meaning no stored window is offered.
  CommandResult follow(Json area, Json window = nullptr) {
    return dispatcher.dispatch("follow_aim", {{"area", std::move(area)}, {"window", std::move(window)}});
  }
  // Plays the tracker reporting on the followed window, through the handler that follow() handed
  // over.
  void report(WindowPresence presence, Box client = {}, std::string title = "Call") {
    ASSERT_TRUE(tracker.handler);
    tracker.handler({presence, client, std::move(title)});
  }

  testing::RecordingEvents events;
  ScriptedTracker tracker;
  Dispatcher dispatcher;
};

// This box lies inside window 7. Its fractions are fx = (300-100)/800 = 0.25, fy = (250-100)/600 =
// 0.25, fw = 400/800 = 0.5 and fh = 300/600 = 0.5.
const Json kBox = {{"x", 300}, {"y", 250}, {"w", 400}, {"h", 300}};

TEST_F(AimFollow, ABoxOverAWindowFollowsItAndMovesWithIt) {
  auto answer = follow(kBox);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value()["state"], "followed");
  EXPECT_EQ(answer.value()["hint"], "Following Call");
  EXPECT_EQ(answer.value()["window"],
            (Json{{"id", 7}, {"title", "Call"}, {"fx", 0.25}, {"fy", 0.25}, {"fw", 0.5}, {"fh", 0.5}}));
  EXPECT_EQ(tracker.followed, 7u);

  // Each report sends one event. After the window shrinks to 400 by 300 at the origin, the kept
  // fractions give x = 0.25*400 = 100, y = 0.25*300 = 75, w = 200 and h = 150.
  report(WindowPresence::shown, {100, 100, 800, 600});
  report(WindowPresence::shown, {0, 0, 400, 300});
  ASSERT_EQ(events.sent.size(), 2u);
  const Json& moved = events.sent[1].second;
  EXPECT_EQ(events.sent[1].first, "aim-follow");
  EXPECT_EQ(moved["serial"], answer.value()["serial"]);
  EXPECT_EQ(moved["state"], "followed");
  EXPECT_EQ(moved["hint"], "Following Call");
  EXPECT_EQ(moved["held"], false);
  EXPECT_EQ(moved["area"], (Json{{"x", 100.0}, {"y", 75.0}, {"w", 200.0}, {"h", 150.0}}));

  // A hidden window holds the aim, with a null area. A gone window sends its own hint.
  report(WindowPresence::hidden);
  report(WindowPresence::gone);
  ASSERT_EQ(events.sent.size(), 4u);
  EXPECT_EQ(events.sent[2].second["held"], true);
  EXPECT_EQ(events.sent[2].second["area"], nullptr);
  EXPECT_EQ(events.sent[3].second["hint"], "The call window is gone — set the aim area again");
}

TEST_F(AimFollow, AStoredWindowIsFollowedAgainAtItsStoredFractions) {
  // Window 9 does not contain kBox, yet it is followed because it is stored, and at the stored
  // fractions rather than at ones derived from the box.
  tracker.windows[9] = {9, "Elsewhere", {1000, 0, 200, 200}};
  const Json stored = {{"id", 9}, {"title", "Old"}, {"fx", 0}, {"fy", 0}, {"fw", 1}, {"fh", 1}};
  auto answer = follow(kBox, stored);
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(tracker.followed, 9u);
  EXPECT_EQ(answer.value()["window"]["fw"], 1.0);

  // A stored window that no longer exists: the one under the box now.
  tracker.windows.erase(9);
  answer = follow(kBox, stored);
  EXPECT_EQ(tracker.followed, 7u);
  EXPECT_EQ(answer.value()["window"]["fx"], 0.25);
}

TEST_F(AimFollow, NoWindowNoTrackerOrNoAreaLeaveAFixedBox) {
  // x 2000 is past window 7's right edge at 900, so no window is under the box.
  EXPECT_EQ(follow({{"x", 2000}, {"y", 0}, {"w", 100}, {"h", 100}}).value()["state"], "none");
  EXPECT_EQ(follow(nullptr).value(), Json(nullptr));
  // With the tracker unavailable, follow is never called, so tracker.followed stays empty.
  tracker.is_available = false;
  EXPECT_EQ(follow(kBox).value()["state"], "unsupported");
  EXPECT_FALSE(tracker.followed);
  // Every call stops whatever was followed before, and numbers itself anew.
  EXPECT_EQ(tracker.stops, 3);
}

TEST_F(AimFollow, MalformedAreasAndStoredWindowsAreRefusedOrIgnored) {
  // These are rejected as areas: a bare number, a zero width, and a coordinate given as a string.
  for (const Json& bad : {Json(3), Json{{"x", 1}, {"y", 1}, {"w", 0}, {"h", 5}}, Json{{"x", "1"}}}) {
    auto answer = follow(bad);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "follow_aim: area must be null or {x, y, w, h} numbers with a positive size");
  }
  for (const Json& stored :
       {Json("7"), Json{{"id", -7}}, Json{{"id", 7}, {"fx", 0}, {"fy", 0}, {"fw", 0}, {"fh", 1}}}) {
    auto answer = follow(kBox, stored);
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(answer.value()["window"]["fx"], 0.25) << stored.dump();
  }
}

}  // namespace
}  // namespace vantelo
