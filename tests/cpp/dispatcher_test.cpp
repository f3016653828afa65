/*
 * Checks the Dispatcher. add registers a command name with typed arguments and a handler. dispatch
 * finds the name by exact match, checks the declared arguments before the handler runs, and
 * answers with either the handler's value or an error text. parse_args_text turns the page's raw
 * argument text into JSON under a nesting limit.
 */
#include "commands/dispatcher.h"

#include <gtest/gtest.h>

#include <string>

#include "core/json_depth.h"

namespace vantelo {
namespace {

// One command for each argument type, plus a handler that always fails.
Dispatcher sample() {
  Dispatcher d;
  d.add("open_aim", {{"x", ArgType::number}, {"ratio", ArgType::number}},
        [](const Args& a) { return CommandResult(Json(a.number("x") + a.number("ratio"))); });
  d.add("set_hotkeys", {{"arm", ArgType::string}, {"pulse", ArgType::string_or_null}}, [](const Args& a) {
    auto pulse = a.string_or_null("pulse");
    return CommandResult(Json(a.string("arm") + "|" + (pulse ? *pulse : "none")));
  });
  d.add("set_session_active", {{"active", ArgType::boolean}},
        [](const Args& a) { return CommandResult(Json(a.boolean("active"))); });
  // ArgType::any accepts null, but the key must still be present.
  d.add("draw", {{"payload", ArgType::any}}, [](const Args& a) { return CommandResult(a.any("payload")); });
  d.add("fails", {}, [](const Args&) { return CommandResult(Error{"cannot write /x: disk full"}); });
  return d;
}

TEST(Dispatcher, DecodesDeclaredArgumentsAndIgnoresOthers) {
  auto d = sample();
  // Keys that are not declared are ignored. A declared string_or_null argument given null reaches
  // the handler as an empty optional.
  EXPECT_EQ(d.dispatch("open_aim", Json{{"x", 1}, {"ratio", 0.5}, {"extra", "ignored"}}).value(), Json(1.5));
  EXPECT_EQ(d.dispatch("set_hotkeys", Json{{"arm", "Alt+A"}, {"pulse", nullptr}}).value(), Json("Alt+A|none"));
  EXPECT_EQ(d.dispatch("set_hotkeys", Json{{"arm", "Alt+A"}, {"pulse", "Alt+B"}}).value(), Json("Alt+A|Alt+B"));
  EXPECT_EQ(d.dispatch("set_session_active", Json{{"active", false}}).value(), Json(false));
  EXPECT_EQ(d.dispatch("draw", Json{{"payload", 7}}).value(), Json(7));
  EXPECT_EQ(d.dispatch("draw", Json{{"payload", nullptr}}).value(), Json(nullptr));
}

TEST(Dispatcher, HandlerErrorsAreAnsweredAsText) {
  auto d = sample();
  // A handler's Error reaches the caller word for word.
  auto answer = d.dispatch("fails", Json::object());
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "cannot write /x: disk full");
}

struct BadCall {
  const char* command;
  Json args;
  const char* names;  // the argument the error must name
};

TEST(Dispatcher, ArgumentErrorsNameTheArgumentAndTheCommandBeforeTheHandlerRuns) {
  bool ran = false;
  Dispatcher d = sample();
  // probe records whether its handler ran, which proves that a bad argument stops the call
  // beforehand.
  d.add("probe", {{"x", ArgType::number}}, [&ran](const Args&) {
    ran = true;
    return CommandResult(Json(nullptr));
  });
  // Even a string_or_null argument is required as a key. Numbers are not read as booleans, strings
  // are not read as numbers, and an array is not taken as the argument object.
  const BadCall cases[] = {
      {"open_aim", Json{{"ratio", 1}}, "`x`"},
      {"open_aim", Json{{"x", "1"}, {"ratio", 1}}, "`x`"},
      {"open_aim", Json{{"x", 1}, {"ratio", nullptr}}, "`ratio`"},
      {"set_hotkeys", Json{{"pulse", "Alt+B"}}, "`arm`"},
      {"set_hotkeys", Json{{"arm", 5}}, "`arm`"},
      {"set_hotkeys", Json{{"arm", "A"}, {"pulse", 5}}, "`pulse`"},
      {"set_hotkeys", Json{{"arm", "A"}}, "missing required key pulse"},
      {"set_session_active", Json{{"active", 1}}, "`active`"},
      {"draw", Json::object(), "`payload`"},
      {"draw", Json::array(), "`payload`"},
      {"probe", Json{{"x", true}}, "`x`"},
  };
  for (const auto& c : cases) {
    auto answer = d.dispatch(c.command, c.args);
    ASSERT_FALSE(answer.ok()) << c.command << " " << c.args;
    EXPECT_NE(answer.error().find(c.names), std::string::npos) << answer.error();
    // Every argument error names both the argument and the command, each in backticks.
    EXPECT_NE(answer.error().find(std::string("`") + c.command + "`"), std::string::npos) << answer.error();
  }
  EXPECT_FALSE(ran);
}

// The page's text is refused before anything deep is built from it.
TEST(ArgsText, ParsesOneDocumentNoDeeperThanTheLimit) {
  // The enclosing object counts as one level, so kMaxJsonDepth-1 arrays inside it reach the limit
  // exactly.
  const std::string at_limit =
      "{\"values\":" + std::string(kMaxJsonDepth - 1, '[') + std::string(kMaxJsonDepth - 1, ']') + "}";
  auto parsed = parse_args_text("save_settings", at_limit);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_TRUE(parsed.value()["values"].is_array());

  // One more level is refused. 150000 unclosed brackets are refused for their depth, not as a
  // broken document. Truncated text is refused as not JSON.
  const std::pair<std::string, const char*> refused[] = {
      {"{\"values\":" + std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']') + "}",
       "invalid args for command `save_settings`: arguments nested deeper than 512 levels"},
      {std::string(150000, '['), "invalid args for command `save_settings`: arguments nested deeper than 512 levels"},
      {"{\"values\": ", "invalid args for command `save_settings`: not a JSON document"},
  };
  for (const auto& [text, error] : refused) {
    auto answer = parse_args_text("save_settings", text);
    ASSERT_FALSE(answer.ok()) << text.substr(0, 40);
    EXPECT_EQ(answer.error(), error);
  }
}

TEST(Dispatcher, UnknownNamesAreNotFoundEvenWhenOnlyTheCaseDiffers) {
  auto d = sample();
  // Names match exactly, so a change of case, a trailing space or newline, or an empty name is not
  // found.
  for (const char* name : {"Draw", "DRAW", "draw ", "", "open_aim\n", "nonsense"}) {
    auto answer = d.dispatch(name, Json{{"payload", 1}});
    ASSERT_FALSE(answer.ok()) << name;
    EXPECT_NE(answer.error().find("not found"), std::string::npos) << answer.error();
  }
}

}  // namespace
}  // namespace vantelo
