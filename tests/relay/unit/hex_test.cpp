#include "core/hex.hpp"

#include <gtest/gtest.h>

#include "core/json_scan.hpp"
#include "core/room_request.hpp"

using namespace vantelo::relay;

// The digits as the two readers meet them: four after "\u" in a JSON string,
// two after "%" in a request target.
TEST(ReadHex, ReadsExactlyCountDigitsOfEitherCase) {
  struct Case {
    std::string_view text;
    std::size_t at;
    std::size_t count;
    std::optional<std::uint32_t> value;
  } cases[] = {
      {"\\u00e9", 2, 4, 0xE9},
      {"\\u00E9", 2, 4, 0xE9},
      {"\\uD83d", 2, 4, 0xD83D},
      {"\\uffff", 2, 4, 0xFFFF},
      {"\\u0000", 2, 4, 0},
      {"\\u00e9zz", 2, 4, 0xE9},  // what follows the digits is not read
      {"%C3%bc", 1, 2, 0xC3},
      {"%C3%bc", 4, 2, 0xBC},
      {"%7e", 1, 2, 0x7E},
      {"FFFFFFFF", 0, 8, 0xFFFFFFFF},
      {"abc", 3, 0, 0},
      // a character just outside each digit range
      {"\\u00/0", 2, 4, std::nullopt},
      {"\\u00:0", 2, 4, std::nullopt},
      {"\\u00@0", 2, 4, std::nullopt},
      {"\\u00G0", 2, 4, std::nullopt},
      {"\\u00`0", 2, 4, std::nullopt},
      {"\\u00g0", 2, 4, std::nullopt},
      {"%zz", 1, 2, std::nullopt},
      {"% 1", 1, 2, std::nullopt},
      {"%-1", 1, 2, std::nullopt},
      {"\\u12", 2, 4, std::nullopt},  // the input ends first
      {"\\u123", 2, 4, std::nullopt},
      {"%C", 1, 2, std::nullopt},
      {"%", 1, 2, std::nullopt},
      {"%", 2, 2, std::nullopt},  // starting past the end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_hex(c.text, c.at, c.count), c.value) << c.text << " at " << c.at << " count " << c.count;
  }
}

// Both readers, through what the relay does with them.
TEST(ReadHex, JsonEscapesAndPercentEscapesDecodeAlike) {
  EXPECT_EQ(decode_json_string(R"("\u00E9\u00e9")"), "\xC3\xA9\xC3\xA9");
  EXPECT_EQ(decode_json_string(R"("\uD83D\uDE00")"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(decode_json_string(R"("\u00e")"), std::nullopt);  // the closing quote is no digit
  EXPECT_EQ(decode_json_string(R"("\u00eg")"), std::nullopt);
  EXPECT_TRUE(scan_json_object(R"({"s":"\u00Ef"})"));
  EXPECT_FALSE(scan_json_object(R"({"s":"\u00Eg"})"));
  EXPECT_FALSE(scan_json_object(R"({"s":"\u00E)"));

  struct Case {
    const char* target;
    std::optional<std::string> name;  // nothing: refused
  } cases[] = {
      {"/r/ABCDEF?role=view&name=%C3%A9", "\xC3\xA9"}, {"/r/ABCDEF?role=view&name=%c3%a9", "\xC3\xA9"},
      {"/r/ABCDEF?role=vie%77&name=%41b", "Ab"},       {"/r/ABCDEF?role=view&name=%G1", std::nullopt},
      {"/r/ABCDEF?role=view&name=%4", std::nullopt},   {"/r/ABCDEF?role=view&name=%4&x=1", std::nullopt},
      {"/r/ABCDEF?role=view&name=a%", std::nullopt},
  };
  for (const auto& c : cases) {
    auto parsed = parse_room_target(c.target);
    if (c.name) {
      ASSERT_TRUE(std::holds_alternative<RoomRequest>(parsed)) << c.target;
      EXPECT_EQ(std::get<RoomRequest>(parsed).name, *c.name) << c.target;
    } else {
      ASSERT_TRUE(std::holds_alternative<Refusal>(parsed)) << c.target;
      EXPECT_EQ(std::get<Refusal>(parsed).reason, "bad name") << c.target;
    }
  }
}
