#include "core/restart_backoff.h"

#include <gtest/gtest.h>

namespace vantelo {
namespace {

using namespace std::chrono_literals;

TEST(RestartBackoff, WaitsLongerEachTimeAndGivesUpUnlessARunWasCalm) {
  RestartBackoff backoff({3, 250ms, 800ms, 60s});
  const auto t0 = RestartBackoff::Clock::time_point{} + 1000s;
  struct Step {
    std::chrono::seconds started, ended;  // after t0
    std::optional<RestartBackoff::Wait> wait;
  };
  const Step steps[] = {
      {0s, 1s, 250ms},
      {2s, 3s, 500ms},
      {4s, 65s, 250ms},  // a calm run forgives the earlier ends
      {66s, 67s, 500ms},
      {68s, 69s, 800ms},        // capped at the longest wait
      {70s, 71s, std::nullopt},  // a fourth end in a row: no more
  };
  for (const auto& step : steps) {
    backoff.started(t0 + step.started);
    EXPECT_EQ(backoff.ended(t0 + step.ended), step.wait) << "ended at +" << step.ended.count() << "s";
  }
}

}  // namespace
}  // namespace vantelo
