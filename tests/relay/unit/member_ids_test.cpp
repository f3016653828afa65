/*
 * Checks MemberIds, which produces ids from a 64-bit key, and is_member_id, which recognises their
 * form: exactly 16 lowercase hexadecimal characters.
 */
#include "core/member_ids.hpp"

#include <gtest/gtest.h>

#include <set>

TEST(MemberIds, NeverRepeatAndDependOnTheKey) {
  vantelo::relay::MemberIds ids(0x9e3779b97f4a7c15), other(0x0123456789abcdef);
  std::set<std::string> seen;
  // All 100000 ids must differ, and the first id from a different key must not be among them.
  for (int i = 0; i < 100000; ++i) ASSERT_TRUE(seen.insert(ids.next()).second) << i;
  EXPECT_EQ(seen.begin()->size(), 16u);
  EXPECT_EQ(seen.count(other.next()), 0u);
}

TEST(MemberIds, TheFormOfAnIdIsKnown) {
  vantelo::relay::MemberIds ids(42);
  EXPECT_TRUE(vantelo::relay::is_member_id(ids.next()));
  EXPECT_TRUE(vantelo::relay::is_member_id("0123456789abcdef"));
  for (std::string_view bad : {"", "0123456789abcde", "0123456789abcdef0", "0123456789ABCDEF", "0123456789abcdeg",
                               "0123456789abcde\"", "0123456789abcd\xc3\xa9"})
    EXPECT_FALSE(vantelo::relay::is_member_id(bad)) << bad;
}
