// The main process's side of the layer helper against a fake window system
// and a recorded wire: which road each reading takes, what the helper is told
// and when, and what a lost helper leaves behind.
#include "platform/layer_session.h"

#include <gtest/gtest.h>

namespace vantelo::platform {
namespace {

// The X11 side as XWayland shows it: primary display at (1280,0) of the
// layout, a stale pointer, a cursor stream that only counts starts and stops.
class FakeX11 final : public Platform {
 public:
  void apply_overlay_level(std::uintptr_t) override {}
  std::optional<Point> cursor_location() override { return Point{5, 5}; }
  Modifiers modifiers() override { return {true, false, false, false}; }
  ClickCounts clicks() override { return {100, 100}; }
  Status start_cursor_stream(SampleHandler) override {
    ++starts;
    running = true;
    return Status::success();
  }
  void stop_cursor_stream() override {
    if (running) ++stops;
    running = false;
  }
  std::optional<Shortcut> parse_shortcut(std::string_view) const override { return std::nullopt; }
  Status register_shortcut(const Shortcut&) override { return Status::success(); }
  Status unregister_shortcuts() override { return Status::success(); }
  void install_shortcut_handler(ShortcutHandler) override {}
  std::optional<std::vector<DisplayInfo>> displays() override {
    DisplayInfo only;
    only.id = "63";
    only.label = "XWAYLAND0";
    return std::vector<DisplayInfo>{only};
  }
  std::optional<Point> screen_origin() override { return Point{1280, 0}; }

  int starts = 0, stops = 0;
  bool running = false;
};

constexpr char kReady[] = R"({"ev":"ready","layer_shell":true})";
constexpr char kOutputs[] = R"({"ev":"outputs","list":[{"name":"HEADLESS-1","x":0,"y":0,"w":1280,"h":800,"scale":1},)"
                            R"({"name":"HEADLESS-2","x":1280,"y":0,"w":1600,"h":900,"scale":1.5}]})";

class LayerSessionTest : public ::testing::Test {
 protected:
  LayerSessionTest() : session(x11, [this](layer::Outgoing line) { wire.push_back(line.line); }) {}

  void ready() {
    session.on_line(kReady);
    session.on_line(kOutputs);
  }
  void stream() {
    ASSERT_TRUE(session.start_cursor_stream([this](const CursorSample& s) { samples.push_back(s); }));
  }
  // The lines sent since the last call, without their line feeds.
  std::vector<std::string> sent() {
    std::vector<std::string> lines;
    for (auto& line : wire) lines.push_back(line.substr(0, line.size() - 1));
    wire.clear();
    return lines;
  }

  FakeX11 x11;
  std::vector<std::string> wire;
  std::vector<CursorSample> samples;
  LayerSession session;
};

TEST_F(LayerSessionTest, WithoutAReadyHelperEverythingTakesTheX11Road) {
  stream();
  EXPECT_EQ(x11.starts, 1);
  EXPECT_EQ(session.cursor_location(), (Point{5, 5}));
  EXPECT_EQ(session.clicks(), (ClickCounts{100, 100}));
  EXPECT_EQ(session.displays()->front().label, "XWAYLAND0");
  EXPECT_FALSE(session.overlay_available());
  session.show_overlay({0, 0, 1600, 900});
  session.set_pointer_area(PlainRect{0, 0, 100, 100});
  EXPECT_FALSE(session.forward_overlay_event("wisp", nullptr));
  EXPECT_TRUE(sent().empty());
  // A compositor without a layer shell changes nothing, and no helper is started again.
  session.on_line(R"({"ev":"ready","layer_shell":false})");
  EXPECT_FALSE(session.overlay_available());
  EXPECT_FALSE(session.wants_helper());
  EXPECT_TRUE(x11.running);
  EXPECT_TRUE(sent().empty());
}

TEST_F(LayerSessionTest, DisplaysAreTheCompositorsOutputsAroundTheX11Primary) {
  ready();
  auto displays = session.displays();
  ASSERT_EQ(displays->size(), 2u);
  EXPECT_EQ(displays->at(0).label, "HEADLESS-1");
  EXPECT_EQ(displays->at(0).x, -1280);
  EXPECT_FALSE(displays->at(0).is_primary);
  EXPECT_EQ(displays->at(1).id, "HEADLESS-2");
  EXPECT_EQ(displays->at(1).x, 0);
  EXPECT_EQ(displays->at(1).scale, 1.5);
  EXPECT_TRUE(displays->at(1).is_primary);
}

TEST_F(LayerSessionTest, ThePointerIsReadFromTheSurfaceOverTheArmedAreaOnly) {
  ready();
  stream();
  EXPECT_EQ(x11.starts, 0);
  sent();
  // Not armed: no surface, and nothing to read.
  EXPECT_EQ(session.cursor_location(), std::nullopt);
  session.set_pointer_area(PlainRect{100, 50, 400, 300});
  EXPECT_EQ(sent(), std::vector<std::string>{R"({"op":"pointer","rect":{"h":300.0,"w":400.0,"x":1380.0,"y":50.0}})"});

  session.on_line(R"({"ev":"pointer","x":1500,"y":100,"left":2,"right":0,"b4":false,"b5":true})");
  session.on_line(R"({"ev":"pointer","x":1500,"y":100,"left":2,"right":0,"b4":false,"b5":true})");  // no change
  ASSERT_EQ(samples.size(), 1u);
  EXPECT_EQ(samples[0].position, (Point{220, 100}));
  EXPECT_EQ(samples[0].clicks, (ClickCounts{2, 0}));
  EXPECT_EQ(samples[0].side, (SideButtons{false, true}));
  EXPECT_TRUE(samples[0].modifiers.alt);  // from the window system
  EXPECT_EQ(session.cursor_location(), (Point{220, 100}));
  EXPECT_EQ(session.clicks(), (ClickCounts{2, 0}));

  // Off the surface: unreadable, not the last place seen, and no sample.
  session.on_line(R"({"ev":"pointer","x":null,"y":null})");
  EXPECT_EQ(session.cursor_location(), std::nullopt);
  EXPECT_EQ(samples.size(), 1u);
  session.on_line(R"({"ev":"pointer","x":1501,"y":100,"left":2,"right":0})");
  EXPECT_EQ(samples.size(), 2u);

  // Disarmed: the surface goes, the last reading is handed over once more
  // (the page ends its pointing on the sample after disarming), and a late
  // reading is not taken.
  session.set_pointer_area(std::nullopt);
  EXPECT_EQ(sent(), std::vector<std::string>{R"({"op":"pointer","rect":null})"});
  ASSERT_EQ(samples.size(), 3u);
  EXPECT_EQ(samples[2], samples[1]);
  session.on_line(R"({"ev":"pointer","x":1502,"y":100,"left":2,"right":0})");
  EXPECT_EQ(samples.size(), 3u);
  EXPECT_EQ(session.cursor_location(), std::nullopt);

  // Stopping the stream also takes an armed surface away.
  session.set_pointer_area(PlainRect{0, 0, 10, 10});
  sent();
  session.stop_cursor_stream();
  EXPECT_EQ(sent(), std::vector<std::string>{R"({"op":"pointer","rect":null})"});
  session.on_line(R"({"ev":"pointer","x":1,"y":1,"left":2,"right":0})");
  EXPECT_EQ(samples.size(), 3u);
}

TEST_F(LayerSessionTest, TheOverlayGoesToTheOutputUnderTheAreaAndEventsOnlyWhileShown) {
  ready();
  EXPECT_TRUE(session.overlay_available());
  EXPECT_FALSE(session.forward_overlay_event("wisp", Json{{"x", 0.5}}));
  session.show_overlay({-1280, 0, 1280, 800});
  EXPECT_TRUE(session.forward_overlay_event("wisp", Json{{"x", 0.5}}));
  session.show_overlay({-1280, 0, 1280, 800});  // the same place again: nothing new
  session.show_overlay({0, 0, 1600, 900});
  session.hide_overlay();
  session.hide_overlay();
  EXPECT_FALSE(session.forward_overlay_event("clear-marks", nullptr));
  session.show_overlay({5000, 5000, 10, 10});  // under no output: the helper picks
  const std::vector<std::string> expected = {
      R"({"op":"overlay","output":"HEADLESS-1","show":true})",
      R"({"name":"wisp","op":"event","payload":{"x":0.5}})",
      R"({"op":"overlay","output":"HEADLESS-2","show":true})",
      R"({"op":"overlay","show":false})",
      R"({"op":"overlay","show":true})",
  };
  EXPECT_EQ(sent(), expected);
}

TEST_F(LayerSessionTest, ALostHelperHandsBackToX11AndANewOneGetsTheWantedSurfaces) {
  stream();
  EXPECT_EQ(x11.starts, 1);
  ready();
  EXPECT_FALSE(x11.running);  // the helper reads the pointer now
  session.show_overlay({0, 0, 1600, 900});
  session.set_pointer_area(PlainRect{10, 10, 100, 100});
  session.on_line(R"({"ev":"pointer","x":1300,"y":20,"left":0,"right":0})");
  sent();

  session.on_helper_gone();
  EXPECT_TRUE(x11.running);
  EXPECT_FALSE(session.overlay_available());
  EXPECT_EQ(session.cursor_location(), (Point{5, 5}));
  EXPECT_EQ(session.displays()->front().label, "XWAYLAND0");
  EXPECT_TRUE(session.wants_helper());
  EXPECT_TRUE(sent().empty());  // nobody to tell

  ready();
  EXPECT_FALSE(x11.running);
  const std::vector<std::string> replayed = {
      R"({"op":"overlay","output":"HEADLESS-2","show":true})",
      R"({"op":"pointer","rect":{"h":100.0,"w":100.0,"x":1290.0,"y":10.0}})",
  };
  EXPECT_EQ(sent(), replayed);

  session.on_helper_abandoned();
  EXPECT_TRUE(x11.running);
  EXPECT_FALSE(session.wants_helper());
  session.on_line(kReady);  // a straggler's line changes nothing any more
  EXPECT_FALSE(session.overlay_available());
}

// What the control page is told of the overlay's layer: unknown until a
// helper answers, then what it said; a lost helper makes it unknown again
// until the next one answers, and no helper at all means no layer.
TEST_F(LayerSessionTest, TheLayerShellIsUnknownUntilAHelperAnswers) {
  EXPECT_EQ(session.layer_shell(), std::nullopt);
  ready();
  EXPECT_EQ(session.layer_shell(), true);
  session.on_helper_gone();
  EXPECT_EQ(session.layer_shell(), std::nullopt);
  session.on_helper_abandoned();
  EXPECT_EQ(session.layer_shell(), false);

  FakeX11 other;
  LayerSession without(other, [](layer::Outgoing) {});
  without.on_line(R"({"ev":"ready","layer_shell":false})");
  EXPECT_EQ(without.layer_shell(), false);
  without.on_helper_gone();
  EXPECT_EQ(without.layer_shell(), false);  // a compositor without one stays without
}

TEST_F(LayerSessionTest, BadLinesChangeNothingAndAreAnsweredWithTheirReason) {
  ready();
  stream();
  session.set_pointer_area(PlainRect{0, 0, 100, 100});
  session.on_line(R"({"ev":"pointer","x":1300,"y":20,"left":0,"right":0})");
  const struct {
    const char* line;
    std::optional<std::string> unreadable;
  } lines[] = {
      {"garbage", "not JSON"},
      {R"({"ev":"pointer","x":"1","y":2})", "pointer: x and y must both be numbers or both null"},
      {R"({"ev":"outputs","list":7})", "outputs: list is not an array"},
      {R"({"ev":"frobnicate"})", std::nullopt},  // a newer helper's message
      {R"({"ev":"error","message":"overlay: boom"})", std::nullopt},
  };
  for (const auto& [line, unreadable] : lines) EXPECT_EQ(session.on_line(line), unreadable) << line;
  EXPECT_EQ(session.cursor_location(), (Point{20, 20}));
  EXPECT_EQ(session.displays()->size(), 2u);
  EXPECT_TRUE(session.overlay_available());
  EXPECT_EQ(samples.size(), 1u);
}

}  // namespace
}  // namespace vantelo::platform
