// open_overlay, close_overlay, the drawing commands and the aim commands
// against recording fakes: the order of window operations, where each failure
// stops, and what reaches the overlay's renderer and the pages.
#include <gtest/gtest.h>

#include "commands/command_context.h"
#include "commands/dispatcher.h"
#include "host_fakes.h"

namespace vantelo {
namespace {

using testing::RecordingEvents;
using testing::RecordingLayers;
using testing::RecordingMarks;
using testing::RecordingWindows;
using testing::ScriptedUi;
using Strings = std::vector<std::string>;

struct WindowCommands : ::testing::Test {
  WindowCommands() {
    add_overlay_commands(dispatcher, {events, ui, windows}, layers, marks);
    add_aim_commands(dispatcher, {events, ui, windows});
  }
  CommandResult call(const std::string& name, Json args = Json::object()) { return dispatcher.dispatch(name, args); }

  RecordingEvents events;
  ScriptedUi ui;
  RecordingWindows windows;
  RecordingLayers layers;
  RecordingMarks marks;
  Dispatcher dispatcher;
};

const Json kRect = {{"x", -1440}, {"y", 0}, {"w", 1440}, {"h", 900}};

TEST_F(WindowCommands, OpenOverlayPlacesArmsShowsAndRaisesInThatOrder) {
  ASSERT_TRUE(call("open_overlay", kRect).ok());
  EXPECT_EQ(windows.calls, (Strings{"move overlay -1440,0", "resize overlay 1440x900", "click-through overlay",
                                    "show overlay", "level overlay"}));
  EXPECT_EQ(ui.waited, std::chrono::seconds(5));
}

struct OverlayFailure {
  std::string failing_op;
  Strings calls;  // what happened before the command gave up
};

TEST_F(WindowCommands, OpenOverlayStopsAtTheFirstFailureAndNeverLeavesAnUnarmedOverlayShown) {
  const OverlayFailure cases[] = {
      {"move", {"move overlay -1440,0"}},
      {"resize", {"move overlay -1440,0", "resize overlay 1440x900"}},
      {"click-through", {"move overlay -1440,0", "resize overlay 1440x900", "click-through overlay", "hide overlay"}},
      {"show", {"move overlay -1440,0", "resize overlay 1440x900", "click-through overlay", "show overlay"}},
  };
  for (const auto& c : cases) {
    windows.calls.clear();
    windows.failing = {c.failing_op};
    auto answer = call("open_overlay", kRect);
    ASSERT_FALSE(answer.ok()) << c.failing_op;
    EXPECT_EQ(answer.error(), c.failing_op + " failed");
    EXPECT_EQ(windows.calls, c.calls) << c.failing_op;
  }
  // A hide that fails after a failed arming does not hide the arming error.
  windows.failing = {"click-through", "hide"};
  EXPECT_EQ(call("open_overlay", kRect).error(), "click-through failed");
}

TEST_F(WindowCommands, OpenOverlayReportsAnUnreachableOrSilentUiThreadAndAMissingWindow) {
  ui.outcome = UiThread::Outcome::not_posted;
  EXPECT_EQ(call("open_overlay", kRect).error(), "open_overlay: could not dispatch to the main thread");
  ui.outcome = UiThread::Outcome::timed_out;
  EXPECT_EQ(call("open_overlay", kRect).error(), "open_overlay: main thread did not respond within 5s");
  ui.outcome = UiThread::Outcome::done;
  windows.missing = {WindowLabel::overlay};
  EXPECT_EQ(call("open_overlay", kRect).error(), "open_overlay: the overlay window was never created at startup");
  EXPECT_TRUE(windows.calls.empty());
}

TEST_F(WindowCommands, DrawingCommandsHandPayloadsUnchangedToTheRendererAndOnlyWhileTheOverlayExists) {
  const Json odd = {{"x", 5}, {"y", "not a number"}, {"extra", {1, 2}}};
  for (const char* command : {"draw", "pulse", "text"})
    EXPECT_EQ(call(command, {{"payload", odd}}).value(), Json(nullptr));
  EXPECT_TRUE(call("clear_marks").ok());
  const std::string text = odd.dump();
  EXPECT_EQ(marks.calls, (Strings{"wisp " + text, "pulse " + text, "text " + text, "clear null"}));
  EXPECT_TRUE(events.sent.empty()) << "no page hears the marks";

  marks.calls.clear();
  windows.missing = {WindowLabel::overlay};
  EXPECT_EQ(call("draw", {{"payload", 1}}).value(), Json(nullptr));
  EXPECT_TRUE(marks.calls.empty());
}

// draw_batch is several draws in one call: each payload reaches both
// overlays in order exactly as draw hands it over, in one handover to the UI
// thread; anything but a bounded array is the page's error.
TEST_F(WindowCommands, DrawBatchHandsEachWispOnAsDrawWouldInOneHandover) {
  layers.available = true;
  ASSERT_TRUE(call("open_overlay", kRect).ok());
  layers.calls.clear();
  const Json ana = {{"x", 0.25}, {"y", 0.5}, {"a", 1}, {"from", {{"id", "p1"}, {"slot", 0}}}};
  const Json odd = {{"x", "left"}};
  ASSERT_EQ(call("draw_batch", {{"payloads", {ana, odd, 7}}}).value(), Json(nullptr));
  EXPECT_EQ(marks.calls, (Strings{"wisp " + ana.dump(), "wisp " + odd.dump(), "wisp 7"}));
  EXPECT_EQ(layers.calls, (Strings{"event wisp " + ana.dump(), "event wisp " + odd.dump(), "event wisp 7"}));

  marks.calls.clear();
  ui.current = false;
  ui.runs = 0;
  ASSERT_TRUE(call("draw_batch", {{"payloads", {ana, ana}}}).ok());
  EXPECT_EQ(marks.calls.size(), 2u);
  EXPECT_EQ(ui.runs, 1) << "one handover for the whole batch";
  EXPECT_EQ(ui.waited, std::chrono::milliseconds(0));

  marks.calls.clear();
  for (const Json& bad : {Json(ana), Json(nullptr), Json(std::vector<int>(257, 1))}) {
    const auto answer = call("draw_batch", {{"payloads", bad}});
    ASSERT_FALSE(answer.ok()) << bad.dump().substr(0, 40);
    EXPECT_EQ(answer.error(), "draw_batch: payloads must be an array of at most 256 wisps");
  }
  EXPECT_TRUE(call("draw_batch", {{"payloads", Json::array()}}).ok());
  EXPECT_TRUE(marks.calls.empty());

  windows.missing = {WindowLabel::overlay};
  ui.current = true;
  EXPECT_EQ(call("draw_batch", {{"payloads", {ana}}}).value(), Json(nullptr));
  EXPECT_TRUE(marks.calls.empty()) << "no overlay window, no marks";
}

// Several hosts: clear_marks may name whose notes go, and forget_sender takes
// every mark of a host that left; both reach both overlays unchanged, and a
// payload the renderer will refuse is still answered with null.
TEST_F(WindowCommands, ClearMarksAndForgetSenderHandTheirPayloadsToBothOverlays) {
  layers.available = true;
  ASSERT_TRUE(call("open_overlay", kRect).ok());
  layers.calls.clear();
  const Json from = {{"from", {{"id", "p2"}, {"name", "Ana"}, {"slot", 1}}}};
  const Json who = {{"id", "p2"}};
  EXPECT_EQ(call("clear_marks", {{"payload", from}}).value(), Json(nullptr));
  EXPECT_EQ(call("clear_marks", {{"payload", nullptr}}).value(), Json(nullptr));
  EXPECT_EQ(call("forget_sender", {{"payload", who}}).value(), Json(nullptr));
  EXPECT_EQ(call("forget_sender", {{"payload", 5}}).value(), Json(nullptr));
  EXPECT_EQ(layers.calls, (Strings{"event clear-marks " + from.dump(), "event clear-marks null",
                                   "event forget-sender " + who.dump(), "event forget-sender 5"}));
  EXPECT_EQ(marks.calls, (Strings{"clear " + from.dump(), "clear null", "forget " + who.dump(), "forget 5"}));
  // forget_sender names its sender: a call without one is the page's error.
  const auto missing = call("forget_sender");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "invalid args `payload` for command `forget_sender`: missing required key payload");
}

// The renderer lives on the UI thread: a caller elsewhere hands the mark over
// and does not wait for it; one that cannot be handed over is dropped.
TEST_F(WindowCommands, AMarkFromAnotherThreadIsHandedToTheUiThreadWithoutWaiting) {
  ui.current = false;
  ASSERT_TRUE(call("draw", {{"payload", {{"x", 0.5}}}}).ok());
  EXPECT_EQ(ui.waited, std::chrono::milliseconds(0));
  EXPECT_EQ(marks.calls, Strings{R"(wisp {"x":0.5})"});

  ui.outcome = UiThread::Outcome::not_posted;
  EXPECT_EQ(call("pulse", {{"payload", 1}}).value(), Json(nullptr));
  EXPECT_EQ(marks.calls.size(), 1u);
}

// Where the compositor has a layer shell, the overlay is the helper's: the X
// window is only hidden, and the marks go to both overlays.
TEST_F(WindowCommands, OnTheLayerShellTheOverlayIsTheHelpersAndTheXWindowStaysHidden) {
  layers.available = true;
  ASSERT_TRUE(call("open_overlay", kRect).ok());
  EXPECT_EQ(windows.calls, Strings{"hide overlay"});
  ASSERT_TRUE(call("draw", {{"payload", {{"x", 0.5}}}}).ok());
  ASSERT_TRUE(call("clear_marks").ok());
  ASSERT_TRUE(call("close_overlay").ok());
  const Strings expected = {"show [-1440.0,0.0,1440.0,900.0]", R"(event wisp {"x":0.5})", "event clear-marks null",
                            "hide"};
  EXPECT_EQ(layers.calls, expected);
  EXPECT_EQ(marks.calls, (Strings{R"(wisp {"x":0.5})", "clear null"}));

  // Without it (no helper, or a compositor without one), today's X window.
  layers.available = false;
  layers.calls.clear();
  windows.calls.clear();
  ASSERT_TRUE(call("open_overlay", kRect).ok());
  EXPECT_EQ(windows.calls.back(), "level overlay");
  EXPECT_TRUE(layers.calls.empty());
}

TEST_F(WindowCommands, CloseOverlayHidesAndSucceedsWithoutAWindow) {
  EXPECT_TRUE(call("close_overlay").ok());
  EXPECT_EQ(windows.calls, Strings{"hide overlay"});
  windows.failing = {"hide"};
  EXPECT_EQ(call("close_overlay").error(), "hide failed");
  windows.missing = {WindowLabel::overlay};
  EXPECT_TRUE(call("close_overlay").ok());
}

TEST_F(WindowCommands, OpenAimTellsThePageItsOriginAndRatioBeforeShowingAndFocusing) {
  Json args = kRect;
  args["ratio"] = 1.6;
  ASSERT_TRUE(call("open_aim", args).ok());
  EXPECT_EQ(windows.calls, (Strings{"move aim -1440,0", "resize aim 1440x900", "show aim", "level aim", "focus aim"}));
  ASSERT_EQ(events.sent.size(), 1u);
  EXPECT_EQ(events.sent[0],
            (std::pair<std::string, Json>{"aim-params", {{"ox", -1440}, {"oy", 0}, {"ar", 1.6}, {"px", 1}}}));
}

// On a scaled desktop the window lands on whole units of its screen's scale;
// the page hears where it really is and how many device pixels its pixels
// cover, so that what it commits is in global screen points too.
TEST_F(WindowCommands, OpenAimTellsThePageWhereTheWindowLandedAndItsScale) {
  const Json args = {{"x", 101}, {"y", 51}, {"w", 1200}, {"h", 800}, {"ratio", 0}};
  const struct {
    ScreenFrame landing;
    Json params;
  } cases[] = {
      {{{102, 52, 1200, 800}, 2}, {{"ox", 102}, {"oy", 52}, {"ar", 0}, {"px", 2}}},
      {{{100.5, 51, 1200, 799.5}, 1.5}, {{"ox", 100.5}, {"oy", 51}, {"ar", 0}, {"px", 1.5}}},
  };
  for (const auto& c : cases) {
    events.sent.clear();
    windows.landing = c.landing;
    ASSERT_TRUE(call("open_aim", args).ok());
    ASSERT_EQ(events.sent.size(), 1u);
    EXPECT_EQ(events.sent[0], (std::pair<std::string, Json>{"aim-params", c.params}));
  }
  // Without knowing where the window is, the page would commit a shifted box:
  // the window is not shown.
  windows.calls.clear();
  events.sent.clear();
  windows.failing = {"frame"};
  EXPECT_EQ(call("open_aim", args).error(), "frame failed");
  EXPECT_TRUE(events.sent.empty());
  EXPECT_EQ(windows.calls, (Strings{"move aim 101,51", "resize aim 1200x800"}));
}

TEST_F(WindowCommands, OpenAimStopsAtTheFirstFailure) {
  Json args = kRect;
  args["ratio"] = 0;
  windows.missing = {WindowLabel::aim};
  EXPECT_EQ(call("open_aim", args).error(), "open_aim: the aim window was never created at startup");
  windows.missing.clear();

  events.failing = {"aim-params"};
  EXPECT_EQ(call("open_aim", args).error(), "cannot emit aim-params");
  EXPECT_EQ(windows.calls, (Strings{"move aim -1440,0", "resize aim 1440x900"}));
  events.failing.clear();

  for (const char* op : {"move", "resize", "show", "focus"}) {
    windows.calls.clear();
    windows.failing = {op};
    EXPECT_EQ(call("open_aim", args).error(), std::string(op) + " failed");
    EXPECT_EQ(windows.calls.back().rfind(op, 0), 0u) << op;
  }
}

TEST_F(WindowCommands, CommitAndCancelEmitThenHideButKeepTheWindowWhenTheEventFails) {
  Json box = {{"x", 100.5}, {"y", -20}, {"w", 640.25}, {"h", 400}};
  ASSERT_TRUE(call("commit_aim", box).ok());
  EXPECT_EQ(events.sent.back(), (std::pair<std::string, Json>{"aim-set", box}));
  ASSERT_TRUE(call("cancel_aim").ok());
  EXPECT_EQ(events.sent.back(), (std::pair<std::string, Json>{"aim-cancelled", nullptr}));
  EXPECT_EQ(windows.calls, (Strings{"hide aim", "hide aim"}));

  windows.calls.clear();
  events.failing = {"aim-set", "aim-cancelled"};
  EXPECT_EQ(call("commit_aim", box).error(), "cannot emit aim-set");
  EXPECT_EQ(call("cancel_aim").error(), "cannot emit aim-cancelled");
  EXPECT_TRUE(windows.calls.empty());

  events.failing.clear();
  windows.missing = {WindowLabel::aim};
  EXPECT_TRUE(call("commit_aim", box).ok());
  EXPECT_TRUE(call("close_aim").ok());
}

}  // namespace
}  // namespace vantelo
