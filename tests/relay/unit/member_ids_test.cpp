#include "core/member_ids.hpp"

#include <gtest/gtest.h>

#include <set>

TEST(MemberIds, NeverRepeatAndDependOnTheKey) {
  vantelo::relay::MemberIds ids(0x9e3779b97f4a7c15), other(0x0123456789abcdef);
  std::set<std::string> seen;
  for (int i = 0; i < 100000; ++i) ASSERT_TRUE(seen.insert(ids.next()).second) << i;
  EXPECT_EQ(seen.begin()->size(), 16u);
  EXPECT_EQ(seen.count(other.next()), 0u);
}
