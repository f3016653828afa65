/*
 * Counts open connections per address key under a mutex. take adds one unless the key is at the
 * cap, and each Place's destructor gives it back, erasing keys that reach zero.
 */
#include "address_places.hpp"

#include "ip_limiter.hpp"

namespace vantelo::relay {

std::optional<AddressPlaces::Place> AddressPlaces::take(const boost::asio::ip::address& address) {
  auto key = IpLimiter::key_of(address);
  std::lock_guard lock(mutex_);
  auto& count = open_[key];
  if (count >= cap_) return std::nullopt;  // the entry exists already: count > 0
  ++count;
  return Place(*this, std::move(key));
}

void AddressPlaces::give_back(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto it = open_.find(key);
  if (it == open_.end()) return;
  if (--it->second == 0) open_.erase(it);
}

}  // namespace vantelo::relay
