#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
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
//
// A member that left can come back under the same id: its node announces
// it again when its lease ran out while the node was late to renew (paused,
// starved, cut off). Only member lists read before the leave was seen may
// still list a member that is really gone, so each read is numbered when it
// is sent: Redis answers one connection's commands in order, and a read
// sent after the leave arrived sees what happened after it.
class RemoteLeases {
 public:
  using Clock = std::chrono::steady_clock;
  using Read = std::uint64_t;

  explicit RemoteLeases(Clock::duration lease = LeaseTiming::lease) : lease_(lease) {}

  // Numbers a read of the room's member list, as its command is sent.
  Read reading() { return ++reads_; }

  void seen(const std::string& id, Clock::time_point now) { seen_[id] = now; }

  // The room's channel said the member left. Reads already sent may still
  // list it; later ones are believed.
  void left(const std::string& id);
  // The room's channel announced the member (again): that comes after any
  // leave of the same id, so it is believed at once.
  void back(const std::string& id) { left_.erase(id); }

  // Whether the member list of read `read` lists `id` only because it was
  // taken before the member left.
  bool outdated(const std::string& id, Read read) const;

  // After Redis comes back every node needs a moment to announce its
  // members again: until a lease has passed, nobody is missing.
  void grace(Clock::time_point now);

  // Given the room's member list of read `read`, returns the remote members
  // missing for longer than a lease, and forgets them.
  std::vector<std::string> stale(const std::vector<std::string>& present, Read read, Clock::time_point now);

  std::size_t size() const { return seen_.size(); }
  std::size_t leaves_held() const { return left_.size(); }

 private:
  Clock::duration lease_;
  Read reads_ = 0;
  std::unordered_map<std::string, Clock::time_point> seen_;
  std::unordered_map<std::string, Read> left_;  // id -> the last read sent before its leave was seen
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
