#include "core/room_code.hpp"

#include <gtest/gtest.h>

using vantelo::relay::is_valid_room_code;

TEST(RoomCode, AcceptsOnlyNormalisedCodesOfSixToTwelveSymbols) {
  struct Case {
    const char* code;
    bool valid;
  } cases[] = {
      {"ABCDEF", true},
      {"K7M2QX9PZA", true},
      {"ABCDEFGHJKLM", true},
      {"23456789", true},
      {"ABCDE", false},          // too short
      {"ABCDEFGHJKLMN", false},  // too long
      {"", false},
      {"ABCDEI", false},  // I, O, 0 and 1 are not in the alphabet
      {"ABCDEO", false},
      {"ABCDE0", false},
      {"ABCDE1", false},
      {"abcdef", false},  // not in normal form
      {"ABC-DEF", false},
      {"ABC DEF", false},
      {"ABCDE\xC3\x89", false},
      {"ABC%20DEF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_room_code(c.code), c.valid) << c.code;
}
