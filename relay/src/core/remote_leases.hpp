#pragma once

#include <algorithm>
#include <chrono>
#include <string>
#include <unordered_map>
#include <vector>

namespace vantelo::relay {

// How long a member's place in Redis lasts without renewal, and how often a
// node renews its members and looks for expired ones. A node that dies
// without a word has its members announced as gone by the others within
// lease + renew_every (4 s), plus the time to deliver the "leave".
struct LeaseTiming {
  static constexpr std::chrono::milliseconds lease{3000};
  static constexpr std::chrono::milliseconds renew_every{1000};
};

// A node's view of one room's members on other nodes, for noticing the ones
// whose "leave" it never got (it was cut off from Redis when they went, or
// Redis lost its data). A remote member that has been missing from the
// room's member list in Redis for longer than a lease is gone.
class RemoteLeases {
 public:
  using Clock = std::chrono::steady_clock;

  explicit RemoteLeases(Clock::duration lease = LeaseTiming::lease) : lease_(lease) {}

  void seen(const std::string& id, Clock::time_point now) { seen_[id] = now; }

  // The member left for good (ids never come back): a member list read
  // from Redis just before it left must not bring it back.
  void forget(const std::string& id, Clock::time_point now);
  bool gone(const std::string& id) const { return left_.count(id) != 0; }

  // After Redis comes back every node needs a moment to announce its
  // members again: until a lease has passed, nobody is missing.
  void grace(Clock::time_point now);

  // Given the room's member list as Redis has it now, returns the remote
  // members missing for longer than a lease, and forgets them.
  std::vector<std::string> stale(const std::vector<std::string>& present, Clock::time_point now);

  std::size_t size() const { return seen_.size(); }

 private:
  Clock::duration lease_;
  std::unordered_map<std::string, Clock::time_point> seen_;
  std::unordered_map<std::string, Clock::time_point> left_;  // kept for a few leases
};

// Delays between attempts to reach a service: doubling from `first` up to
// `max`, back to `first` after a success.
class Backoff {
 public:
  using Duration = std::chrono::milliseconds;
  Backoff(Duration first, Duration max) : first_(first), max_(max), next_(first) {}

  Duration next() {
    Duration now = next_;
    next_ = std::min(next_ * 2, max_);
    return now;
  }
  void reset() { next_ = first_; }

 private:
  Duration first_, max_, next_;
};

}  // namespace vantelo::relay
