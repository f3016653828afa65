#include "server/ip_limiter.hpp"

#include <gtest/gtest.h>

using boost::asio::ip::make_address;
using vantelo::relay::IpLimiter;

TEST(IpLimiter, CountsEachAddressApartAndIPv6PerSlash64) {
  IpLimiter limiter(0.001, 2);  // two connections, then (practically) no refill
  struct Step {
    const char* address;
    bool allowed;
  } steps[] = {
      {"203.0.113.7", true},           {"203.0.113.7", true},
      {"203.0.113.7", false},          {"203.0.113.8", true},           // another client is not affected
      {"::ffff:203.0.113.7", false},                                    // the same IPv4 client over a dual-stack socket
      {"2001:db8:1:2::1", true},       {"2001:db8:1:2:ffff::9", true},  // same /64: one host with many addresses
      {"2001:db8:1:2:abcd::1", false}, {"2001:db8:1:3::1", true},       // the next /64 is someone else
  };
  for (const auto& step : steps) EXPECT_EQ(limiter.allow(make_address(step.address)), step.allowed) << step.address;
}
