/*
 * Answers the wait before restarting after an end, doubling it for each end since the last calm
 * run, or nothing once the allowed restarts are spent.
 */
#include "core/restart_backoff.h"

#include <algorithm>

namespace vantelo {

std::optional<RestartBackoff::Wait> RestartBackoff::ended(Clock::time_point now) {
  if (now - started_ >= rules_.calm) ends_ = 0;
  ++ends_;
  if (ends_ > rules_.restarts) return std::nullopt;
  Wait wait = rules_.first;
  // For example, with first at 1 s, the third end in a row waits 4 s, unless longest is lower.
  for (int i = 1; i < ends_ && wait < rules_.longest; ++i) wait *= 2;
  return std::min(wait, rules_.longest);
}

}  // namespace vantelo
