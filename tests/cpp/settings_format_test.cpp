/*
 * Checks both directions of the settings text format: settings_text writes a Json value as
 * two-space indented text with keys in byte order and no final line feed, and parse_settings_text
 * reads exactly one document back into a Result whose error is a readable message. Numbers and the
 * deepest allowed nesting are checked to survive a write and re-read, and bad input is checked for
 * the position it reports and for the depth refusal.
 */
#include "settings/settings_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/json_depth.h"

namespace vantelo {
namespace {

struct FormatCase {
  const char* what;
  Json values;
  std::string text;
};

TEST(SettingsFormat, WritesPrettyJsonWithSortedKeysAndNoFinalLineFeed) {
  // Non-finite doubles have no JSON form; the case below expects each to be written as null.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const FormatCase cases[] = {
      {"keys sorted", Json{{"role", "point"}, {"code", "AB12"}}, "{\n  \"code\": \"AB12\",\n  \"role\": \"point\"\n}"},
      {"byte order", Json{{"\xC3\xA9t\xC3\xA9", "1"}, {"a", "2"}, {"Z", "3"}},
       "{\n  \"Z\": \"3\",\n  \"a\": \"2\",\n  \"\xC3\xA9t\xC3\xA9\": \"1\"\n}"},
      {"nesting", Json{{"o", Json{{"k", Json::array({1, "x"})}}}, {"e", Json::object()}, {"a", Json::array()}},
       "{\n  \"a\": [],\n  \"e\": {},\n  \"o\": {\n    \"k\": [\n      1,\n      \"x\"\n    ]\n  }\n}"},
      {"utf-8 as is, escapes", Json{{"s", "caf\xC3\xA9 \xF0\x9F\x91\x8B \"q\" back\\slash\nline\x01"}},
       "{\n  \"s\": \"caf\xC3\xA9 \xF0\x9F\x91\x8B \\\"q\\\" back\\\\slash\\nline\\u0001\"\n}"},
      {"non-finite as null", Json::array({nan, inf, -inf}), "[\n  null,\n  null,\n  null\n]"},
      {"null document", Json(nullptr), "null"},
      {"empty object", Json::object(), "{}"},
      {"plain string", Json("x"), "\"x\""},
  };
  for (const auto& c : cases) EXPECT_EQ(settings_text(c.values), c.text) << c.what;
}

TEST(SettingsFormat, NumbersReadBackToTheSameValue) {
  // Each value goes inside an array, is written, parsed back and compared exactly, so the writer
  // must emit enough digits for the double to come back unchanged.
  for (double value : {0.1, 1.0 / 3.0, 1e300, -2.5e-308, 123456789.125, 9007199254740993.0}) {
    auto back = parse_settings_text(settings_text(Json::array({value})));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value()[0].get<double>(), value);
  }
  EXPECT_EQ(settings_text(Json(9007199254740993LL)), "9007199254740993");
}

TEST(SettingsFormat, InvalidUtf8InAStringIsReplacedInsteadOfFailing) {
  EXPECT_EQ(settings_text(Json("a\xFF"
                               "b")),
            "\"a\xEF\xBF\xBD"
            "b\"");
}

TEST(SettingsFormat, ParsesOneDocumentWithWhitespaceAroundIt) {
  // Spaces, tabs and CR LF around the single document are allowed, and a bare null or array is a
  // whole document too.
  EXPECT_EQ(parse_settings_text(" \n{\"a\": \"1\"}\r\n\t").value(), Json({{"a", "1"}}));
  EXPECT_EQ(parse_settings_text("null").value(), Json(nullptr));
  EXPECT_EQ(parse_settings_text("[1,2]").value(), Json::array({1, 2}));
}

TEST(SettingsFormat, ADuplicateKeyKeepsItsLastValue) {
  EXPECT_EQ(parse_settings_text(R"({"role": "point", "code": "A", "role": "view"})").value(),
            Json({{"code", "A"}, {"role", "view"}}));
}

TEST(SettingsFormat, ParseErrorsNameLineAndColumn) {
  // Each pair is a bad text and a fragment its error must contain: an unclosed object, a trailing
  // comma reported where the brace stands, a second document, a comment, empty input, and an
  // out-of-range number named by its literal.
  const std::pair<const char*, const char*> cases[] = {
      {"{", "line 1, column 2"},     {"{\n  \"a\": 1,\n}", "line 3, column 1"},
      {"{} {}", "line 1, column 4"}, {"// note\n{}", "line 1, column 1"},
      {"", "line 1, column 1"},      {"[1e999]", "1e999"},
  };
  for (const auto& [text, where] : cases) {
    auto parsed = parse_settings_text(text);
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_NE(parsed.error().find(where), std::string::npos) << parsed.error();
    // The message must be the store's own wording, without the JSON library's exception prefix.
    EXPECT_EQ(parsed.error().find("[json.exception"), std::string::npos) << parsed.error();
  }
}

// Nothing deeper than the limit is built, so nothing recursive runs on it.
TEST(SettingsFormat, ADocumentNestedTooDeepIsRefused) {
  const std::string at_limit = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  auto parsed = parse_settings_text(at_limit);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parse_settings_text(settings_text(parsed.value())).value(), parsed.value());
  // One level more, or an unclosed run of 150000 brackets, is refused with the depth message
  // rather than a syntax error; the expected text names 512, so it matches only while
  // kMaxJsonDepth has that value.
  for (const std::string& text : {"[" + at_limit + "]", std::string(150000, '[')}) {
    auto refused = parse_settings_text(text);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "arrays and objects nested deeper than 512 levels");
  }
}

}  // namespace
}  // namespace vantelo
