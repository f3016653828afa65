#include "core/burst_limit.h"

#include <gtest/gtest.h>

namespace vantelo {
namespace {

using namespace std::chrono_literals;
using Clock = BurstLimit::Clock;

const Clock::time_point t0 = Clock::time_point{} + 1000s;

TEST(BurstLimit, ShowsTheFirstFewOfAStretchAndCountsTheRestWhenItEnds) {
  BurstLimit limit({3, 10s});
  struct Step {
    std::chrono::milliseconds at;  // after t0
    bool show;
    std::optional<std::size_t> held_back;
  };
  const Step steps[] = {
      {0ms, true, {}},     {1ms, true, {}},     {2ms, true, {}},  // the first three in full
      {3ms, false, {}},    {9999ms, false, {}},                   // held back, the stretch still open
      {10000ms, true, 2},                                         // a new stretch, and the count of the last
      {10001ms, true, {}}, {10002ms, true, {}}, {10003ms, false, {}},
      {30000ms, true, 1},   // long after: the count comes first
      {50000ms, true, {}},  // a stretch with nothing held owes no count
  };
  for (const auto& step : steps) {
    const auto verdict = limit.occurred(t0 + step.at);
    EXPECT_EQ(verdict.show, step.show) << "at +" << step.at.count() << " ms";
    EXPECT_EQ(verdict.held_back, step.held_back) << "at +" << step.at.count() << " ms";
  }
}

TEST(BurstLimit, OwesTheCountAtTheStretchsEndEvenWhenNothingMoreOccurs) {
  BurstLimit limit({1, 10s});
  EXPECT_EQ(limit.count_due(), std::nullopt);
  limit.occurred(t0);
  EXPECT_EQ(limit.count_due(), std::nullopt) << "nothing held back yet";
  limit.occurred(t0 + 1s);
  limit.occurred(t0 + 2s);
  ASSERT_EQ(limit.count_due(), t0 + 10s);
  EXPECT_EQ(limit.expire(t0 + 9s), std::nullopt) << "too early";
  EXPECT_EQ(limit.expire(t0 + 10s), 2u);
  EXPECT_EQ(limit.expire(t0 + 11s), std::nullopt) << "said once";
  EXPECT_EQ(limit.count_due(), std::nullopt);
  EXPECT_TRUE(limit.occurred(t0 + 12s).show) << "a fresh stretch";
}

}  // namespace
}  // namespace vantelo
