#pragma once

#include "../core/token_bucket.hpp"

#include <boost/asio/ip/address.hpp>

#include <mutex>
#include <string>
#include <unordered_map>

namespace vantelo::relay {

// Caps new connections per client address, so room codes cannot be found by
// trying them at speed. IPv6 clients are counted per /64, since one host
// usually owns a whole /64.
class IpLimiter {
 public:
  IpLimiter(double rate, double burst) : rate_(rate), burst_(burst) {}

  bool allow(const boost::asio::ip::address& address);

  // Forgets addresses whose bucket has refilled; called now and then so the
  // table only holds recent clients.
  void prune();

  // The table key for an address: IPv4 as text, IPv6 by its /64.
  static std::string key_of(const boost::asio::ip::address& address);

 private:
  double rate_;
  double burst_;
  std::mutex mutex_;
  std::unordered_map<std::string, TokenBucket> buckets_;
};

}  // namespace vantelo::relay
