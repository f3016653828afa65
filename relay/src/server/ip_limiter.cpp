/*
 * Rate-limits by client address with one token bucket per key, kept in a map under one lock and
 * trimmed by prune.
 */
#include "ip_limiter.hpp"

namespace vantelo::relay {

std::string IpLimiter::key_of(const boost::asio::ip::address& address) {
  if (address.is_v6()) {
    auto v6 = address.to_v6();
    // An IPv4 address mapped into IPv6 shares the bucket of the plain IPv4 address.
    if (v6.is_v4_mapped()) return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6).to_string();
    auto bytes = v6.to_bytes();
    // The raw first eight bytes, the /64 prefix, used as a binary key.
    return std::string(reinterpret_cast<const char*>(bytes.data()), 8);
  }
  return address.to_string();
}

bool IpLimiter::allow(const boost::asio::ip::address& address) {
  auto now = TokenBucket::Clock::now();
  std::lock_guard lock(mutex_);
  auto [it, fresh] = buckets_.try_emplace(key_of(address), rate_, burst_, now);
  return it->second.take(now);
}

void IpLimiter::prune() {
  auto now = TokenBucket::Clock::now();
  std::lock_guard lock(mutex_);
  for (auto it = buckets_.begin(); it != buckets_.end();)
    it = it->second.full(now) ? buckets_.erase(it) : std::next(it);
}

}  // namespace vantelo::relay
