#pragma once
// How often to say the same kind of thing in the log: the first few in each
// stretch of time, then a count of the rest once the stretch is over, so a
// flood can neither wipe a size-limited log nor hide that it happened.
#include <chrono>
#include <cstddef>
#include <optional>

namespace vantelo {

class BurstLimit {
 public:
  using Clock = std::chrono::steady_clock;

  struct Rules {
    std::size_t shown = 5;                               // said in full per stretch
    Clock::duration stretch = std::chrono::seconds(10);  // from the first occurrence
  };

  // What to log for one occurrence.
  struct Verdict {
    // The occurrences held back in the stretch that ended before this one.
    std::optional<std::size_t> held_back;
    bool show = false;  // this one in full
  };

  BurstLimit() = default;
  explicit BurstLimit(Rules rules) : rules_(rules) {}

  // One occurrence at `now`.
  Verdict occurred(Clock::time_point now);
  // Ends the stretch if it is over at `now`: the occurrences held back in it,
  // when there were any.
  std::optional<std::size_t> expire(Clock::time_point now);
  // When the open stretch with occurrences held back ends: the moment to call
  // expire() so that the count is said even when nothing more occurs.
  std::optional<Clock::time_point> count_due() const;
  const Rules& rules() const { return rules_; }

 private:
  Rules rules_;
  std::optional<Clock::time_point> started_;  // the open stretch
  std::size_t seen_ = 0;                      // occurrences in it
};

}  // namespace vantelo
