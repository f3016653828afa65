/*
 * Counts occurrences in stretches that open at the first occurrence. The first few are shown, and
 * the rest come back as a count once the stretch has passed.
 */
#include "core/burst_limit.h"

namespace vantelo {

std::optional<std::size_t> BurstLimit::expire(Clock::time_point now) {
  if (!started_ || now - *started_ < rules_.stretch) return std::nullopt;
  // With shown=5 and 8 occurrences, 3 were held back; 5 or fewer give none.
  const std::size_t held = seen_ > rules_.shown ? seen_ - rules_.shown : 0;
  started_.reset();
  seen_ = 0;
  if (held == 0) return std::nullopt;
  return held;
}

BurstLimit::Verdict BurstLimit::occurred(Clock::time_point now) {
  Verdict verdict;
  verdict.held_back = expire(now);
  if (!started_) started_ = now;
  ++seen_;
  verdict.show = seen_ <= rules_.shown;
  return verdict;
}

std::optional<BurstLimit::Clock::time_point> BurstLimit::count_due() const {
  if (!started_ || seen_ <= rules_.shown) return std::nullopt;
  return *started_ + rules_.stretch;
}

}  // namespace vantelo
