// set_hotkeys, the shortcut handler and set_session_active against a fake
// platform: the rollback table, the error texts and which events a press makes.
#include <gtest/gtest.h>

#include <map>

#include "commands/command_context.h"
#include "commands/dispatcher.h"
#include "commands/outside_actions.h"
#include "host_fakes.h"
#include "platform/platform.h"
#include "platform/window_tracker.h"

namespace vantelo {
namespace {

using platform::Shortcut;

// A platform with fixed pointer readings that the query tests compare against. It records shortcut
// registrations in `registered` and keeps the sample and shortcut handlers, so tests can push
// samples and key presses themselves.
class FakePlatform final : public platform::Platform {
 public:
  void apply_overlay_level(std::uintptr_t) override {}
  // A negative x and a fractional y show that cursor_position passes signs and fractions through
  // unchanged.
  std::optional<platform::Point> cursor_location() override { return platform::Point{-1340, 12.5}; }
  // Read as alt, ctrl, shift, meta by the modifiers query: {true, false, false, true}.
  platform::Modifiers modifiers() override { return {true, false, false, true}; }
  platform::ClickCounts clicks() override { return {3, 1}; }
  // The handler is kept in on_sample so the stream test can deliver a sample itself.
  Status start_cursor_stream(platform::SampleHandler handler) override {
    on_sample = std::move(handler);
    return Status::success();
  }
  // Stops are counted; the stream test expects exactly one after stop_cursor_stream.
  void stop_cursor_stream() override { ++stops; }

  // A parser with a few known texts; two spellings of the same combination.
  std::optional<Shortcut> parse_shortcut(std::string_view text) const override {
    static const std::map<std::string, Shortcut, std::less<>> known = {{"Alt+Shift+A", {5, "A"}},
                                                                       {"shift+alt+a", {5, "A"}},
                                                                       {"Alt+Shift+B", {5, "B"}},
                                                                       {"Control+Alt+Shift+G", {7, "G"}},
                                                                       {"Alt+Shift+X", {5, "X"}}};
    // std::less<> makes the map transparent, so find takes the string_view directly without
    // building a std::string. Both "Alt+Shift+A" and "shift+alt+a" map to the same Shortcut.
    auto it = known.find(text);
    if (it == known.end()) return std::nullopt;
    return it->second;
  }
  Status register_shortcut(const Shortcut& shortcut) override {
    // Only a shortcut equal to `refused` fails. The rollback test expects this text back from
    // set_hotkeys word for word.
    if (shortcut == refused) return Error{"cannot register Alt+Shift+X: another program already holds this shortcut"};
    // Accepted shortcuts are appended in call order, so tests check both the set and the order,
    // for example {kArm, kPulse}.
    registered.push_back(shortcut);
    return Status::success();
  }
  Status unregister_shortcuts() override {
    // When `stopped` is set, unregistering fails and `registered` is left as it was. The command
    // is expected to prefix the reason with "set_hotkeys: ".
    if (stopped) return Error{"the key listener has stopped"};
    registered.clear();
    return Status::success();
  }
  // Kept so that press() can call it directly, whether or not the shortcut is currently
  // registered.
  void install_shortcut_handler(platform::ShortcutHandler h) override { handler = std::move(h); }
  // No display list; the displays command must still answer an empty array.
  std::optional<std::vector<platform::DisplayInfo>> displays() override { return std::nullopt; }
  std::optional<platform::Point> screen_origin() override { return std::nullopt; }

  platform::SampleHandler on_sample;
  int stops = 0;
  std::vector<Shortcut> registered;
  // Equal to what the parser returns for "Alt+Shift+X", so that text is the one the platform
  // refuses.
  Shortcut refused{5, "X"};
  bool stopped = false;
  platform::ShortcutHandler handler;
};

// Counts begin calls and how many handed-out tokens have been destroyed. With `refuse` set, begin
// returns null.
class CountingActivity final : public SessionActivity {
 public:
  struct CountedToken final : Token {
    explicit CountedToken(int& ended) : ended_(ended) {}
    // Destroying the token is how the command layer ends the activity, so `ended` counts released
    // tokens.
    ~CountedToken() override { ++ended_; }
    int& ended_;
  };
  std::unique_ptr<Token> begin() override {
    // Counted before the refuse check, so a refused attempt still raises begun.
    // ARefusedActivityIsTriedAgainNextTime relies on begun reaching 2.
    ++begun;
    if (refuse) return nullptr;
    return std::make_unique<CountedToken>(ended);
  }
  int begun = 0, ended = 0;
  bool refuse = false;
};

class InputCommands : public ::testing::Test {
 protected:
  // Every test starts with the full command set registered and the platform's shortcut handler
  // turning presses into events recorded in `events`.
  InputCommands() {
    register_commands(dispatcher, context);
    install_shortcut_handler(platform, events);
  }
  CommandResult call(std::string_view name, Json args = Json::object()) { return dispatcher.dispatch(name, args); }
  // A missing pulse is sent as JSON null. That differs from leaving the key out, which
  // AMissingPulseFailsBeforeAnythingIsUnregistered shows is an error.
  CommandResult set_hotkeys(const char* arm, std::optional<const char*> pulse) {
    return call("set_hotkeys", {{"arm", arm}, {"pulse", pulse ? Json(*pulse) : Json(nullptr)}});
  }
  // Down, then up: tests expect exactly one event per press, so the release must produce nothing.
  void press(const Shortcut& s) {
    platform.handler(s, true);
    platform.handler(s, false);
  }
  // Only the names, in the order they were sent.
  std::vector<std::string> event_names() const {
    std::vector<std::string> names;
    for (const auto& [name, payload] : events.sent) names.push_back(name);
    return names;
  }

  FakePlatform platform;
  testing::RecordingEvents events;
  testing::ScriptedUi ui;
  testing::RecordingWindows windows;
  CountingActivity activity;
  testing::RecordingLayers layers;
  testing::RecordingDesktop desktop;
  testing::RecordingMarks marks;
  // Declared before context, which binds *tracker. Members initialise in declaration order, so
  // moving this below context would bind a reference to an unset pointer.
  std::unique_ptr<platform::WindowTracker> tracker = platform::null_window_tracker();
  CommandContext context{events, ui, windows, platform, activity, layers, desktop, marks, *tracker};
  // Last, because the constructor registers the commands with context, which must already be
  // built.
  Dispatcher dispatcher;
};

// The parsed forms of "Alt+Shift+A", "Alt+Shift+B" and "Control+Alt+Shift+G" in FakePlatform's
// table.
const Shortcut kArm{5, "A"}, kPulse{5, "B"}, kEscape{7, "G"};

// The names the pages call, spelled out here rather than taken from
// commands/names.h, so that a name changed there shows up as a broken contract.
TEST_F(InputCommands, TheWholeCommandSetIsRegisteredUnderThePagesNames) {
  // The list is alphabetical and compared with names() as a whole, so any command that is added,
  // dropped or renamed fails this test.
  const std::vector<std::string> expected = {
      "build_info",
      "cancel_aim",
      "clear_marks",
      "clicks",
      "close_aim",
      "close_overlay",
      "commit_aim",
      "cursor_position",
      "cursor_visible",
      "desktop_info",
      "diagnostics",
      "displays",
      "draw",
      "draw_batch",
      "follow_aim",
      "forget_sender",
      "load_settings",
      "log_line",
      "modifiers",
      "open_aim",
      "open_overlay",
      "pulse",
      "save_settings",
      "set_hotkeys",
      "set_pointer_area",
      "set_session_active",
      "settings_file",
      "start_cursor_stream",
      "stop_cursor_stream",
      "text",
  };
  EXPECT_EQ(dispatcher.names(), expected);
}

TEST_F(InputCommands, PressesOfArmAndPulseMakeTheirEventsAndReleasesNothing) {
  // Success answers null, and the arm is registered before the pulse.
  ASSERT_EQ(set_hotkeys("Alt+Shift+A", "Alt+Shift+B").value(), Json(nullptr));
  EXPECT_EQ(platform.registered, (std::vector<Shortcut>{kArm, kPulse}));
  press(kArm);
  press(kPulse);
  // The arm makes "hotkey" and the pulse makes "pulse-key": one event per press.
  EXPECT_EQ(event_names(), (std::vector<std::string>{"hotkey", "pulse-key"}));

  // Without a pulse the slot is empty: every press is a hotkey.
  events.sent.clear();
  ASSERT_TRUE(set_hotkeys("Control+Alt+Shift+G", std::nullopt).ok());
  // The new call replaces the old pair: both earlier shortcuts are unregistered and only kEscape
  // remains.
  EXPECT_EQ(platform.registered, (std::vector<Shortcut>{kEscape}));
  press(kEscape);
  press(kPulse);
  EXPECT_EQ(event_names(), (std::vector<std::string>{"hotkey", "hotkey"}));
}

// The desktop's shortcut service gets the keys in canonical text, and only
// the keys the platform took: a refused set is never offered.
TEST_F(InputCommands, RegisteredKeysAreOfferedToTheDesktopInCanonicalText) {
  // "shift+alt+a" parses to kArm, and the offer below expects "Alt+Shift+A", not the text the page
  // sent.
  ASSERT_TRUE(set_hotkeys("shift+alt+a", "Alt+Shift+B").ok());
  ASSERT_TRUE(set_hotkeys("Control+Alt+Shift+G", std::nullopt).ok());
  // Fails because arm and pulse parse to the same shortcut; the next call fails because the
  // platform refuses X. Neither one reaches desktop.offered.
  ASSERT_FALSE(set_hotkeys("Alt+Shift+A", "shift+alt+a").ok());
  ASSERT_FALSE(set_hotkeys("Alt+Shift+X", std::nullopt).ok());
  using Offer = std::pair<std::string, std::optional<std::string>>;
  EXPECT_EQ(desktop.offered,
            (std::vector<Offer>{{"Alt+Shift+A", "Alt+Shift+B"}, {"Control+Alt+Shift+G", std::nullopt}}));
}

TEST_F(InputCommands, DesktopInfoAnswersWhatTheSessionOffers) {
  using Facts = DesktopHost::Facts;
  // Facts fields map in order to session (wayland when true, otherwise x11), layer_shell,
  // portal_shortcuts and the extension state. With default Facts, layer_shell answers null.
  // ExtensionState::failed answers "error" and active answers "active".
  const std::pair<Facts, Json> cases[] = {
      {Facts{},
       Json{{"session", "x11"}, {"layer_shell", nullptr}, {"portal_shortcuts", false}, {"gnome_extension", nullptr}}},
      {Facts{true, true, true, std::nullopt},
       Json{{"session", "wayland"}, {"layer_shell", true}, {"portal_shortcuts", true}, {"gnome_extension", nullptr}}},
      {Facts{true, false, false, ExtensionState::failed},
       Json{{"session", "wayland"}, {"layer_shell", false}, {"portal_shortcuts", false}, {"gnome_extension", "error"}}},
      {Facts{true, true, false, ExtensionState::active},
       Json{{"session", "wayland"}, {"layer_shell", true}, {"portal_shortcuts", false}, {"gnome_extension", "active"}}},
  };
  for (const auto& [facts, answer] : cases) {
    desktop.shown = facts;
    EXPECT_EQ(call("desktop_info").value(), answer);
  }
}

// Actions from outside the pages become the key events; the arm says where it
// came from so that a guest's page does not read it as the guest's escape key.
TEST(OutsideActions, EachVerbBecomesTheEventOfItsKey) {
  // raise makes no page event; each of the other verbs makes one.
  EXPECT_EQ(outside_action_event(InstanceVerb::raise), std::nullopt);
  const std::pair<InstanceVerb, PageEvent> cases[] = {
      {InstanceVerb::arm, {"hotkey", Json{{"action", "arm"}}}},
      {InstanceVerb::pulse, {"pulse-key", nullptr}},
      {InstanceVerb::escape, {"escape-key", nullptr}},
  };
  for (const auto& [verb, event] : cases) {
    const auto made = outside_action_event(verb);
    // verb_name labels which verb lacked an event.
    ASSERT_TRUE(made) << verb_name(verb);
    EXPECT_EQ(made->name, event.name);
    EXPECT_EQ(made->payload, event.payload);
  }
}

// Leaving pulse out is a page bug, not a request to drop the pulse key.
TEST_F(InputCommands, AMissingPulseFailsBeforeAnythingIsUnregistered) {
  ASSERT_TRUE(set_hotkeys("Alt+Shift+A", "Alt+Shift+B").ok());
  // The args object has no pulse key at all, unlike set_hotkeys(..., nullopt), which sends pulse:
  // null.
  auto answer = call("set_hotkeys", {{"arm", "Control+Alt+Shift+G"}});
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "invalid args `pulse` for command `set_hotkeys`: missing required key pulse");
  // The old pair stays registered and the old pulse still makes pulse-key, so argument checking
  // runs before anything is unregistered.
  EXPECT_EQ(platform.registered, (std::vector<Shortcut>{kArm, kPulse}));
  events.sent.clear();
  press(kPulse);
  EXPECT_EQ(event_names(), (std::vector<std::string>{"pulse-key"}));
}

TEST_F(InputCommands, AStoppedShortcutServiceFailsTheCallWithItsReason) {
  ASSERT_TRUE(set_hotkeys("Alt+Shift+A", "Alt+Shift+B").ok());
  // From here on unregister_shortcuts fails.
  platform.stopped = true;
  auto answer = set_hotkeys("Control+Alt+Shift+G", std::nullopt);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "set_hotkeys: the key listener has stopped");
  // Unchanged, because the failing unregister runs before anything is cleared or registered.
  EXPECT_EQ(platform.registered, (std::vector<Shortcut>{kArm, kPulse}));
}

TEST_F(InputCommands, RefusalsFollowTheRollbackRules) {
  ASSERT_TRUE(set_hotkeys("Alt+Shift+A", "Alt+Shift+B").ok());
  // {kArm, kPulse}. Each case resets to this, so a case that empties the list does not affect the
  // next.
  const auto before = platform.registered;
  struct Case {
    const char* arm;
    std::optional<const char*> pulse;
    std::string error;
    std::vector<Shortcut> registered_after;
  };
  const Case cases[] = {
      {"Hyper+Q", "also not parsed", "'Hyper+Q' is not a shortcut this platform can register", before},
      {"Alt+Shift+A", "Alt+Q+Q", "'Alt+Q+Q' is not a shortcut this platform can register", before},
      {"Alt+Shift+A", "shift+alt+a", "Arm and pulse cannot be the same shortcut", before},
      // A pulse the system refuses leaves nothing registered, not even the arm.
      {"Alt+Shift+A", "Alt+Shift+X", "cannot register Alt+Shift+X: another program already holds this shortcut", {}},
      {"Alt+Shift+X", std::nullopt, "cannot register Alt+Shift+X: another program already holds this shortcut", {}},
  };
  for (const auto& c : cases) {
    // Restores the pair, because the refusal cases clear `registered`.
    platform.registered = before;
    auto answer = set_hotkeys(c.arm, c.pulse);
    ASSERT_FALSE(answer.ok()) << c.arm;
    EXPECT_EQ(answer.error(), c.error);
    EXPECT_EQ(platform.registered, c.registered_after) << c.error;
  }
  // The slot still holds the last good pair: the old pulse still makes pulse-key.
  events.sent.clear();
  press(kPulse);
  EXPECT_EQ(event_names(), (std::vector<std::string>{"pulse-key"}));
}

// The platform hands the readings over; the page event and its shape are the
// commands layer's.
TEST_F(InputCommands, TheStreamsReadingsReachThePagesAsCursorEvents) {
  // Success answers null, and the platform now holds a sample handler.
  EXPECT_EQ(call("start_cursor_stream").value(), Json(nullptr));
  ASSERT_TRUE(platform.on_sample);
  platform::CursorSample sample;
  sample.position = {-1340, 12.5};
  // These modifiers (alt and shift) differ from what the platform's modifiers() reports, so the
  // event must be built from the sample, not from a fresh query.
  sample.modifiers = {true, false, true, false};
  sample.clicks = {3, 1};
  // Maps to b4 false, b5 true in the event.
  sample.side = {false, true};
  platform.on_sample(sample);
  ASSERT_EQ(event_names(), (std::vector<std::string>{"cursor"}));
  EXPECT_EQ(events.sent[0].second, (Json{{"x", -1340},
                                         {"y", 12.5},
                                         {"alt", true},
                                         {"ctrl", false},
                                         {"shift", true},
                                         {"meta", false},
                                         {"clicks", {{"left", 3}, {"right", 1}}},
                                         {"side", {{"b4", false}, {"b5", true}}}}));
  EXPECT_EQ(call("stop_cursor_stream").value(), Json(nullptr));
  // Stopping answered null and reached the platform exactly once.
  EXPECT_EQ(platform.stops, 1);
}

TEST_F(InputCommands, PointerQueriesAnswerTheirShapes) {
  EXPECT_EQ(call("cursor_position").value(), (Json{{"x", -1340}, {"y", 12.5}}));
  // cursor_visible answers null.
  EXPECT_EQ(call("cursor_visible").value(), Json(nullptr));
  EXPECT_EQ(call("modifiers").value(), (Json{{"alt", true}, {"ctrl", false}, {"shift", false}, {"meta", true}}));
  EXPECT_EQ(call("clicks").value(), (Json{{"left", 3}, {"right", 1}}));
  // An unreadable display list is an empty array, not an error.
  EXPECT_EQ(call("displays").value(), Json::array());
}

TEST_F(InputCommands, ThePointerAreaIsARectangleOrNull) {
  // layers records the area as four floats; a null area is recorded as "pointer none".
  EXPECT_TRUE(call("set_pointer_area", {{"area", {{"x", -10.5}, {"y", 0}, {"w", 640}, {"h", 360}}}}).ok());
  EXPECT_TRUE(call("set_pointer_area", {{"area", nullptr}}).ok());
  EXPECT_EQ(layers.calls, (std::vector<std::string>{"pointer [-10.5,0.0,640.0,360.0]", "pointer none"}));
  // Refused: not an object, an array, a missing h, a string y, zero width, negative height, and an
  // x of 1e308 * 10, which overflows to infinity.
  const Json refused[] = {
      Json(true),
      Json::array({0, 0, 10, 10}),
      Json{{"x", 0}, {"y", 0}, {"w", 10}},
      Json{{"x", 0}, {"y", "0"}, {"w", 10}, {"h", 10}},
      Json{{"x", 0}, {"y", 0}, {"w", 0}, {"h", 10}},
      Json{{"x", 0}, {"y", 0}, {"w", 10}, {"h", -1}},
      Json{{"x", 1e308 * 10}, {"y", 0}, {"w", 10}, {"h", 10}},
  };
  for (const auto& area : refused) {
    auto answer = call("set_pointer_area", {{"area", area}});
    ASSERT_FALSE(answer.ok()) << area.dump();
    EXPECT_EQ(answer.error(), "set_pointer_area: area must be null or {x, y, w, h} numbers with a positive size");
  }
  // Still 2: no refused area reached layers.
  EXPECT_EQ(layers.calls.size(), 2u);
}

TEST_F(InputCommands, SessionActivityTakesOneTokenAndReleasesItOnce) {
  // Each step gives the active flag and the expected (begun, ended) after it. A second true keeps
  // the held token without beginning again, a second false ends nothing, and the final true begins
  // a fresh token.
  const std::pair<bool, std::pair<int, int>> steps[] = {
      {false, {0, 0}},                                                                    // nothing held: nothing asked
      {true, {1, 0}},  {true, {1, 0}}, {false, {1, 1}}, {false, {1, 1}}, {true, {2, 1}},  // a new token the second time
  };
  for (const auto& [active, counts] : steps) {
    EXPECT_EQ(call("set_session_active", {{"active", active}}).value(), Json(nullptr));
    EXPECT_EQ(std::make_pair(activity.begun, activity.ended), counts) << "after " << active;
  }
  // A call without `active` fails and leaves the token from the last step held.
  EXPECT_FALSE(call("set_session_active", Json::object()).ok());
  EXPECT_EQ(std::make_pair(activity.begun, activity.ended), std::make_pair(2, 1));
}

TEST_F(InputCommands, ARefusedActivityIsTriedAgainNextTime) {
  // A refused begin still answers null. Because nothing is held, the next true tries again, so
  // begun reaches 2 and one false ends exactly one token.
  activity.refuse = true;
  EXPECT_EQ(call("set_session_active", {{"active", true}}).value(), Json(nullptr));
  activity.refuse = false;
  EXPECT_EQ(call("set_session_active", {{"active", true}}).value(), Json(nullptr));
  EXPECT_EQ(activity.begun, 2);
  EXPECT_EQ(call("set_session_active", {{"active", false}}).value(), Json(nullptr));
  EXPECT_EQ(activity.ended, 1);
}

}  // namespace
}  // namespace vantelo
