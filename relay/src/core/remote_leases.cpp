#include "remote_leases.hpp"

#include <algorithm>

namespace vantelo::relay {

void RemoteLeases::left(const std::string& id) {
  seen_.erase(id);
  left_[id] = reads_;
}

bool RemoteLeases::outdated(const std::string& id, Read read) const {
  auto it = left_.find(id);
  return it != left_.end() && read <= it->second;
}

void RemoteLeases::grace(Clock::time_point now) {
  for (auto& [id, when] : seen_) when = now;
}

std::vector<std::string> RemoteLeases::stale(const std::vector<std::string>& present, Read read,
                                             Clock::time_point now) {
  // Reads are answered in order: none sent up to this one is still on its
  // way, so no leave seen before it needs remembering any more.
  std::erase_if(left_, [&](const auto& entry) { return entry.second <= read; });
  std::vector<std::string> gone;
  for (auto it = seen_.begin(); it != seen_.end();) {
    if (std::find(present.begin(), present.end(), it->first) != present.end()) {
      it->second = now;
      ++it;
    } else if (now - it->second > lease_) {
      // Later reads are newer than this one, which does not list it: should
      // it come back, they are right.
      gone.push_back(it->first);
      it = seen_.erase(it);
    } else {
      ++it;
    }
  }
  return gone;
}

}  // namespace vantelo::relay
