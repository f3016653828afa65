// The layer helper's line protocol: what each helper line decodes to, what
// each request looks like on the wire, and how a byte stream is cut into lines.
#include "platform/layer_protocol.h"

#include <gtest/gtest.h>

namespace vantelo::platform::layer {
namespace {

std::string kind(const HelperMessage& message) {
  // Indexed by message.index(), so this order has to match the order of HelperMessage's seven
  // alternatives.
  static const char* const names[] = {"ready", "outputs", "overlay", "pointer", "error", "unknown", "malformed"};
  return names[message.index()];
}

TEST(LayerProtocol, DecodesEachMessageAndRefusesWhatIsNotOne) {
  struct Case {
    std::string line;
    std::string kind;
    std::string detail;  // the reason of a malformed line, or what must hold
  };
  // Valid JSON that is 600 arrays deep, so its depth alone is what the decoder must refuse.
  const std::string deep = std::string(600, '[') + std::string(600, ']');
  // A pointer with x and y but no left and right fails as counts. A negative count or a zero width
  // is refused too.
  const Case cases[] = {
      {R"({"ev":"ready","layer_shell":true})", "ready", ""},
      {R"({"ev":"ready","layer_shell":"yes"})", "malformed", "ready: layer_shell is not a boolean"},
      {R"({"ev":"overlay","shown":false})", "overlay", ""},
      {R"({"ev":"pointer","x":null,"y":null})", "pointer", ""},
      {R"({"ev":"pointer","x":10.5,"y":null})", "malformed", "pointer: x and y must both be numbers or both null"},
      {R"({"ev":"pointer","x":1,"y":2})", "malformed", "pointer: left and right must be press counts"},
      {R"({"ev":"pointer","x":1,"y":2,"left":-1,"right":0})", "malformed",
       "pointer: left and right must be press counts"},
      {R"({"ev":"pointer","x":1,"y":2,"left":0,"right":0,"b4":1})", "malformed",
       "pointer: b4 and b5 must be booleans"},
      {R"({"ev":"outputs","list":{}})", "malformed", "outputs: list is not an array"},
      {R"({"ev":"outputs","list":[{"name":"DP-1","x":0,"y":0,"w":0,"h":1080}]})", "malformed",
       "outputs: an entry lacks a name or a non-empty rectangle"},
      {R"({"ev":"outputs","list":[{"x":0,"y":0,"w":10,"h":10}]})", "malformed",
       "outputs: an entry lacks a name or a non-empty rectangle"},
      {R"({"ev":"error","message":"overlay: no such output"})", "error", ""},
      {R"({"ev":"error"})", "malformed", "error: message is not a string"},
      {R"({"ev":"tablet","x":1})", "unknown", ""},
      {R"({"op":"overlay"})", "malformed", "no ev name"},
      {R"({"ev":7})", "malformed", "no ev name"},
      {R"(["ready"])", "malformed", "not a JSON object"},
      {R"({"ev":"ready","layer_shell":true)", "malformed", "not JSON"},
      {"", "malformed", "not JSON"},
      {"\xff\xfe", "malformed", "not JSON"},
      {deep, "malformed", "nested too deeply"},
  };
  for (const auto& c : cases) {
    const HelperMessage message = decode_helper_line(c.line);
    // Lines are cut to 80 characters in failure messages, so the 1200-byte deep line stays
    // readable.
    EXPECT_EQ(kind(message), c.kind) << c.line.substr(0, 80);
    // The reason is checked only for malformed lines; other kinds carry no detail string.
    if (const auto* bad = std::get_if<Malformed>(&message)) {
      EXPECT_EQ(bad->reason, c.detail) << c.line.substr(0, 80);
    }
  }
}

TEST(LayerProtocol, ReadsTheValuesOfPointerAndOutputs) {
  // The extra "z" field is ignored rather than refused.
  auto pointer = std::get<PointerEvent>(
      decode_helper_line(R"({"ev":"pointer","x":1920.5,"y":-3,"left":4,"right":1,"b4":false,"b5":true,"z":9})"));
  ASSERT_TRUE(pointer.reading);
  EXPECT_EQ(*pointer.reading, (PointerReading{{1920.5, -3}, {4, 1}, {false, true}}));
  // Side buttons the helper leaves out are up.
  auto plain = std::get<PointerEvent>(decode_helper_line(R"({"ev":"pointer","x":0,"y":0,"left":0,"right":0})"));
  EXPECT_EQ(plain.reading->side, (SideButtons{false, false}));
  EXPECT_FALSE(std::get<PointerEvent>(decode_helper_line(R"({"ev":"pointer","x":null,"y":null})")).reading);

  // An output's scale of 0 and a missing scale both read back as 1.0, as expected shows.
  auto outputs = std::get<Outputs>(decode_helper_line(
      R"({"ev":"outputs","list":[{"name":"DP-1","x":0,"y":0,"w":1280,"h":720,"scale":1.5},)"
      R"({"name":"HDMI-A-1","x":1280,"y":0,"w":1920,"h":1080,"scale":0},{"name":"X","x":0,"y":720,"w":5,"h":5}]})"));
  const std::vector<Output> expected = {{"DP-1", {0, 0, 1280, 720}, 1.5},
                                        {"HDMI-A-1", {1280, 0, 1920, 1080}, 1.0},
                                        {"X", {0, 720, 5, 5}, 1.0}};
  EXPECT_EQ(outputs.list, expected);
  EXPECT_TRUE(std::get<Ready>(decode_helper_line(R"({"ev":"ready","layer_shell":true})")).layer_shell);
  EXPECT_EQ(std::get<UnknownMessage>(decode_helper_line(R"({"ev":"tablet"})")).ev, "tablet");
}

TEST(LayerProtocol, RequestsAreOneJsonObjectPerLine) {
  struct Case {
    std::string line;
    std::string expected;
  };
  // Keys come out sorted: name, op and payload, then h, w, x and y in a rect. Rect coordinates
  // print as doubles, such as 10.0.
  const Case cases[] = {
      {overlay_show_line("DP-1"), R"({"op":"overlay","output":"DP-1","show":true})"},
      {overlay_show_line(std::nullopt), R"({"op":"overlay","show":true})"},
      {overlay_hide_line(), R"({"op":"overlay","show":false})"},
      {overlay_event_line("wisp", Json{{"x", 0.25}, {"y", 0.5}, {"a", 1}}),
       R"({"name":"wisp","op":"event","payload":{"a":1,"x":0.25,"y":0.5}})"},
      // A payload with a line feed in a string stays on one line.
      {overlay_event_line("text", Json{{"m", "two\nlines"}}), R"({"name":"text","op":"event","payload":{"m":"two\nlines"}})"},
      {overlay_event_line("clear-marks", nullptr), R"({"name":"clear-marks","op":"event","payload":null})"},
      {pointer_line(PlainRect{10, 20.5, 300, 200}), R"({"op":"pointer","rect":{"h":200.0,"w":300.0,"x":10.0,"y":20.5}})"},
      {pointer_line(std::nullopt), R"({"op":"pointer","rect":null})"},
      {quit_line(), R"({"op":"quit"})"},
  };
  // Each request is its JSON followed by exactly one line feed.
  for (const auto& c : cases) EXPECT_EQ(c.line, c.expected + "\n");
}

TEST(LayerProtocol, LinesAreCutAtLineFeedsAndOverlongOnesDropped) {
  // Cap of 8 bytes per line, line feed not counted.
  LineSplitter splitter(8);
  auto cut = splitter.feed("ab");
  EXPECT_TRUE(cut.lines.empty());
  // The "ab" held back joins "c" to make "abc". The empty line between two feeds is kept, and "f"
  // waits for its line feed.
  cut = splitter.feed("c\n\nde\nf");
  EXPECT_EQ(cut.lines, (std::vector<std::string>{"abc", "", "de"}));
  EXPECT_EQ(cut.dropped, 0u);
  // "f" plus eight more bytes is over the cap: the whole line goes, up to its
  // line feed, however many pieces it arrives in; the next line is whole again.
  cut = splitter.feed("12345678");
  EXPECT_TRUE(cut.lines.empty());
  // "f" plus eight bytes is 9 bytes, which is over 8, so the drop is counted once, at the moment
  // it overflows.
  EXPECT_EQ(cut.dropped, 1u);
  cut = splitter.feed("more and more");
  // The rest of a line already dropped adds no further count.
  EXPECT_EQ(cut.dropped, 0u);
  cut = splitter.feed("tail\nok\n");
  // "tail\n" closes the dropped line, so only "ok" comes out.
  EXPECT_EQ(cut.lines, (std::vector<std::string>{"ok"}));
  // Exactly the cap is still a line.
  cut = splitter.feed("12345678\n123456789\n");
  EXPECT_EQ(cut.lines, (std::vector<std::string>{"12345678"}));
  // The 9-byte line is the one drop.
  EXPECT_EQ(cut.dropped, 1u);
}

}  // namespace
}  // namespace vantelo::platform::layer
