#include "remote_leases.hpp"

#include <algorithm>

namespace vantelo::relay {

void RemoteLeases::forget(const std::string& id, Clock::time_point now) {
  seen_.erase(id);
  left_[id] = now;
}

void RemoteLeases::grace(Clock::time_point now) {
  for (auto& [id, when] : seen_) when = now;
}

std::vector<std::string> RemoteLeases::stale(const std::vector<std::string>& present, Clock::time_point now) {
  std::erase_if(left_, [&](const auto& entry) { return now - entry.second > 4 * lease_; });
  std::vector<std::string> gone;
  for (auto it = seen_.begin(); it != seen_.end();) {
    if (std::find(present.begin(), present.end(), it->first) != present.end()) {
      it->second = now;
      ++it;
    } else if (now - it->second > lease_) {
      gone.push_back(it->first);
      left_[it->first] = now;
      it = seen_.erase(it);
    } else {
      ++it;
    }
  }
  return gone;
}

}  // namespace vantelo::relay
