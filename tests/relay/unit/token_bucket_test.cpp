#include "core/token_bucket.hpp"

#include <gtest/gtest.h>

using vantelo::relay::TokenBucket;
using namespace std::chrono_literals;

TEST(TokenBucket, AllowsTheBurstThenTheRate) {
  auto t0 = TokenBucket::Clock::time_point{} + 1h;
  TokenBucket bucket(100, 200, t0);
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(bucket.take(t0)) << i;
  EXPECT_FALSE(bucket.take(t0));
  EXPECT_FALSE(bucket.take(t0 + 9ms));  // 0.9 of a token back
  EXPECT_TRUE(bucket.take(t0 + 11ms));
  EXPECT_FALSE(bucket.take(t0 + 11ms));
}

TEST(TokenBucket, APointerAt60HzWithFastTypingAndPingsNeverRunsDry) {
  // The heaviest honest client: a point role moving at 60 Hz, typing 20
  // keys a second into a note, pinging every 3 s, for a minute.
  auto t0 = TokenBucket::Clock::time_point{} + 1h;
  TokenBucket bucket(100, 200, t0);
  for (int ms = 0; ms < 60000; ++ms) {
    auto now = t0 + std::chrono::milliseconds(ms);
    if (ms % 16 == 0) {
      ASSERT_TRUE(bucket.take(now)) << ms;
    }
    if (ms % 50 == 0) {
      ASSERT_TRUE(bucket.take(now)) << ms;
    }
    if (ms % 3000 == 0) {
      ASSERT_TRUE(bucket.take(now)) << ms;
    }
  }
}

TEST(TokenBucket, RefillsOnlyUpToTheBurstAndIgnoresTimeGoingBack) {
  auto t0 = TokenBucket::Clock::time_point{} + 1h;
  TokenBucket bucket(10, 3, t0);
  EXPECT_TRUE(bucket.full(t0 + 1h));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(bucket.take(t0 + 1h));
  EXPECT_FALSE(bucket.take(t0 + 1h));
  EXPECT_FALSE(bucket.take(t0));  // an earlier time gives nothing back
  EXPECT_FALSE(bucket.full(t0 + 1h + 100ms));
  EXPECT_TRUE(bucket.full(t0 + 1h + 300ms));
}
