/*
 * Checks the line protocol the layer process speaks with the main process. parse_command turns one
 * JSON line into a Command variant (overlay, event, pointer, quit, unknown op or blank line), or
 * into an error text that names the offending field. The encode_ functions write reports, each a
 * single line of JSON.
 */
#include "protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "core/json.h"

namespace vantelo::layer {
namespace {

// A command as text, so one table holds every kind.
std::string describe(const Command& command) {
  // Every variant alternative is matched by one if constexpr branch, so every alternative returns
  // a string. std::to_string prints six decimals, which is why pointer cases read "10.500000".
  return std::visit(
      [](const auto& c) -> std::string {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, OverlayCommand>)
          return std::string("overlay ") + (c.show ? "show " : "hide ") + c.output;
        if constexpr (std::is_same_v<T, EventCommand>) return "event " + c.name + " " + c.payload.dump();
        if constexpr (std::is_same_v<T, PointerCommand>) {
          if (!c.rect) return "pointer none";
          return "pointer " + std::to_string(c.rect->x) + "," + std::to_string(c.rect->y) + " " +
                 std::to_string(c.rect->w) + "x" + std::to_string(c.rect->h);
        }
        if constexpr (std::is_same_v<T, QuitCommand>) return "quit";
        if constexpr (std::is_same_v<T, UnknownCommand>) return "unknown " + c.op;
        if constexpr (std::is_same_v<T, BlankLine>) return "blank";
      },
      command);
}

// A missing or null output gives an empty output name, and a missing payload becomes null. Payload
// dumps list their keys sorted, so "a" comes before "x" and "y". Unknown ops and extra fields
// parse without error. Empty text and whitespace, including \r alone, count as a blank line.
TEST(LayerProtocol, ParsesEveryCommandAndIgnoresWhatItDoesNotKnow) {
  const struct {
    std::string line;
    std::string expected;
  } cases[] = {
      {R"({"op":"overlay","show":true,"output":"DP-1"})", "overlay show DP-1"},
      {R"({"op":"overlay","show":true})", "overlay show "},
      {R"({"op":"overlay","show":true,"output":null})", "overlay show "},
      {R"({"op":"overlay","show":false})", "overlay hide "},
      {R"({"op":"event","name":"wisp","payload":{"x":0.25,"y":0.5,"a":1}})", R"(event wisp {"a":1,"x":0.25,"y":0.5})"},
      {R"({"op":"event","name":"clear-marks","payload":null})", "event clear-marks null"},
      {R"({"op":"event","name":"clear-marks"})", "event clear-marks null"},
      {R"({"op":"event","name":"clear-marks","payload":{"from":{"id":"p2","slot":1}}})",
       R"(event clear-marks {"from":{"id":"p2","slot":1}})"},
      {R"({"op":"event","name":"forget-sender","payload":{"id":"p2"}})", R"(event forget-sender {"id":"p2"})"},
      {R"({"op":"event","name":"pulse","payload":{"x":0.5,"y":0.5,"b":2,"from":{"id":"p2","name":"Ana","slot":1}}})",
       R"(event pulse {"b":2,"from":{"id":"p2","name":"Ana","slot":1},"x":0.5,"y":0.5})"},
      {R"({"op":"event","name":"text","payload":{"m":"n1","s":"héllo \"x\""}})",
       R"(event text {"m":"n1","s":"héllo \"x\""})"},
      {R"({"op":"pointer","rect":{"x":10.5,"y":-20,"w":300,"h":200}})",
       "pointer 10.500000,-20.000000 300.000000x200.000000"},
      {R"({"op":"pointer","rect":null})", "pointer none"},
      {R"({"op":"quit"})", "quit"},
      // A newer main process: unknown ops and fields pass without an error.
      {R"({"op":"focus","window":3})", "unknown focus"},
      {R"({"op":"overlay","show":false,"fade":true})", "overlay hide "},
      {"", "blank"},
      {"  \r", "blank"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto parsed = parse_command(c.line);
    // The error is printed so that a wrongly refused line shows its reason.
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(describe(parsed.value()), c.expected);
  }
}

TEST(LayerProtocol, RefusesMalformedLinesWithAReason) {
  const struct {
    std::string line;
    std::string error;
  } cases[] = {
      {"garbage", "malformed line: not JSON"},
      {R"({"op":"overlay")", "malformed line: not JSON"},
      {"[1,2]", "malformed line: not a JSON object"},
      {R"("overlay")", "malformed line: not a JSON object"},
      {R"({"show":true})", "malformed line: \"op\" must be a string"},
      {R"({"op":7})", "malformed line: \"op\" must be a string"},
      {R"({"op":"overlay"})", "overlay: \"show\" must be true or false"},
      {R"({"op":"overlay","show":"yes"})", "overlay: \"show\" must be true or false"},
      {R"({"op":"overlay","show":true,"output":1})", "overlay: \"output\" must be an output name"},
      {R"({"op":"event","payload":{}})", "event: \"name\" must be a string"},
      {R"({"op":"event","name":"aim-set","payload":{}})", "event: \"aim-set\" is not an overlay event"},
      {R"({"op":"pointer"})", "pointer: \"rect\" is missing"},
      {R"({"op":"pointer","rect":[1,2,3,4]})", "pointer: \"rect\" must be an object or null"},
      {R"({"op":"pointer","rect":{"x":1,"y":2,"w":3}})", "pointer: rect.h must be a number"},
      {R"({"op":"pointer","rect":{"x":"1","y":2,"w":3,"h":4}})", "pointer: rect.x must be a number"},
      {R"({"op":"pointer","rect":{"x":1e300,"y":2,"w":3,"h":4}})", "pointer: rect.x is out of range"},
      {R"({"op":"pointer","rect":{"x":0,"y":0,"w":0.5,"h":4}})",
       "pointer: the rect's size must be between 1 and 65535 points"},
      {R"({"op":"pointer","rect":{"x":0,"y":0,"w":10,"h":70000}})",
       "pointer: the rect's size must be between 1 and 65535 points"},
      {std::string(R"({"op":"event","name":"wisp","payload":)") + std::string(600, '[') + std::string(600, ']') + "}",
       "malformed line: nested too deep"},
  };
  for (const auto& c : cases) {
    // The trace is cut to 80 characters so the 1200-bracket line stays readable.
    SCOPED_TRACE(c.line.substr(0, 80));
    const auto parsed = parse_command(c.line);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), c.error);
  }
}

// Each report must hold no newline and must parse back to the expected object. A newline inside a
// message therefore has to stay escaped within the JSON string. The invalid byte \xff comes back
// as U+FFFD (EF BF BD) instead of breaking the line.
TEST(LayerProtocol, ReportsAreOneLineOfTheAgreedJson) {
  const struct {
    std::string line;
    Json expected;
  } cases[] = {
      {encode_ready(true), {{"ev", "ready"}, {"layer_shell", true}}},
      {encode_ready(false), {{"ev", "ready"}, {"layer_shell", false}}},
      {encode_outputs({{"DP-1", 0, 0, 1280, 720, 1.5}, {"HDMI-A-1", 1280, -10, 800, 600, 1}}),
       {{"ev", "outputs"},
        {"list",
         {{{"name", "DP-1"}, {"x", 0}, {"y", 0}, {"w", 1280}, {"h", 720}, {"scale", 1.5}},
          {{"name", "HDMI-A-1"}, {"x", 1280}, {"y", -10}, {"w", 800}, {"h", 600}, {"scale", 1}}}}}},
      {encode_outputs({}), {{"ev", "outputs"}, {"list", Json::array()}}},
      {encode_overlay(true), {{"ev", "overlay"}, {"shown", true}}},
      {encode_pointer({10.5, 20.25, 3, 1, true, false}),
       {{"ev", "pointer"}, {"x", 10.5}, {"y", 20.25}, {"left", 3}, {"right", 1}, {"b4", true}, {"b5", false}}},
      {encode_pointer_gone(), {{"ev", "pointer"}, {"x", nullptr}, {"y", nullptr}}},
      {encode_error("pointer: \"x\"\nbroken"), {{"ev", "error"}, {"message", "pointer: \"x\"\nbroken"}}},
      // Text that is not UTF-8 still makes one valid line.
      {encode_error("name \xff"), {{"ev", "error"}, {"message", "name \xEF\xBF\xBD"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.line.find('\n'), std::string::npos);
    // The third argument turns off exceptions, so an unparsable report shows up as a discarded
    // value instead of a throw.
    const Json parsed = Json::parse(c.line, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded());
    EXPECT_EQ(parsed, c.expected);
  }
}

}  // namespace
}  // namespace vantelo::layer
