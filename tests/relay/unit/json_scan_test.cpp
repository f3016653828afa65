/*
 * Checks the scanner that validates a text as exactly one JSON object and lists that object's
 * top-level members. The tests cover which inputs it accepts or refuses, and that deep nesting is
 * refused without exhausting the stack. They also check that members keep their raw value text and
 * that a repeated key resolves to its last value. Finally they check that decode_json_string and
 * json_quote round-trip through the scanner. Each test calls the free functions directly, and no
 * state is shared between them.
 */
#include "core/json_scan.hpp"

#include <gtest/gtest.h>

using namespace vantelo::relay;

// The accepted cases cover surrounding whitespace, every value type, escapes and valid multi-byte
// UTF-8. The refused cases cover non-object tops, trailing text, a second object, single quotes,
// bare keys, trailing commas, malformed numbers and escapes, raw control characters and bytes that
// are not valid UTF-8.
TEST(JsonScan, AcceptsObjectsAndRefusesEverythingElse) {
  struct Case {
    std::string text;
    bool object;
  } cases[] = {
      {R"({"k":"p","x":0.5,"y":1,"a":1,"t":1700000000000})", true},
      {" \t\r\n{ } \n", true},
      {R"({"a":[1,-2.5e+3,true,false,null,{"b":"\u00e9\n"}]})", true},
      {"{\"s\":\"caf\xC3\xA9 \xF0\x9F\x98\x80\"}", true},
      {"[]", false},
      {"\"p\"", false},
      {"42", false},
      {"null", false},
      {"", false},
      {"{", false},
      {R"({"k":"p"} x)", false},
      {R"({"k":"p"}{})", false},
      {R"({"k":'p'})", false},
      {R"({k:"p"})", false},
      {R"({"k":"p",})", false},
      {R"({"n":01})", false},
      {R"({"n":1.})", false},
      {R"({"n":-})", false},
      {R"({"n":1e})", false},
      {R"({"n":NaN})", false},
      {R"({"s":"\x"})", false},
      {R"({"s":"\u12"})", false},
      {"{\"s\":\"a\nb\"}", false},          // raw control character
      {"{\"s\":\"\xC3\"}", false},          // truncated UTF-8
      {"{\"s\":\"\xED\xA0\x80\"}", false},  // encoded surrogate
      {"{\"s\":\"\xC0\xAF\"}", false},      // overlong
      {"{\"s\":\"\xFF\"}", false},
      {R"({"t":tru})", false},
  };
  // Only whether a value came back is compared, and the input is streamed so a failing case can be
  // identified.
  for (const auto& c : cases) EXPECT_EQ(scan_json_object(c.text).has_value(), c.object) << c.text;
}

TEST(JsonScan, RefusesNestingBeyondTheLimitWithoutRecursingForever) {
  // If the scanner recursed once per level with no cap, 100000 levels could overflow the stack. A
  // plain refusal shows that a depth limit exists, and the ten-deep twin shows that the limit lies
  // above 10.
  std::string deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_FALSE(scan_json_object(deep).has_value());
  std::string shallow = "{\"a\":" + std::string(10, '[') + std::string(10, ']') + "}";
  EXPECT_TRUE(scan_json_object(shallow).has_value());
}

TEST(JsonScan, ListsTopLevelMembersWithRawValuesAndLastKeyWins) {
  auto object = scan_json_object(R"({"k":"geo", "g" : {"w":1440,"h":900,"label":"A"} ,"k":"p","\u0074":12.50})");
  ASSERT_TRUE(object);
  ASSERT_EQ(object->members.size(), 4u);
  EXPECT_EQ(object->find("g")->raw, R"({"w":1440,"h":900,"label":"A"})");
  EXPECT_EQ(object->find("g")->type, JsonType::object);
  EXPECT_EQ(object->find("k")->raw, "\"p\"");
  EXPECT_EQ(object->find("t")->raw, "12.50");  // escaped key decoded; number kept as written
  EXPECT_EQ(object->find("missing"), nullptr);
}

TEST(JsonScan, DecodesStringsAndQuotesThemBack) {
  // decode_json_string takes the raw value with its quotes, as stored in a member. The
  // surrogate-pair case must come out as a single four-byte UTF-8 character.
  EXPECT_EQ(decode_json_string(R"("p")"), "p");
  EXPECT_EQ(decode_json_string(R"("\u0070")"), "p");
  EXPECT_EQ(decode_json_string(R"("a\"b\\c\/d\n")"), "a\"b\\c/d\n");
  EXPECT_EQ(decode_json_string(R"("\ud83d\ude00")"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(json_quote("a\"b\\c\n\x01 é"), "\"a\\\"b\\\\c\\u000a\\u0001 é\"");
  for (std::string text : {"", "plain", "quote\" back\\ tab\t", "ünïcode ✓"}) {
    // Each text is quoted, wrapped in an object, scanned and decoded again, so quoting must
    // produce something the scanner accepts and decoding must reverse it exactly.
    std::string frame = "{\"s\":" + json_quote(text) + "}";
    auto round = scan_json_object(frame);
    ASSERT_TRUE(round) << text;
    EXPECT_EQ(decode_json_string(round->find("s")->raw), text);
  }
}
