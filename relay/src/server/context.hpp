#pragma once

#include "../core/member_ids.hpp"
#include "../core/options.hpp"
#include "cluster.hpp"
#include "code_hash.hpp"
#include "hub.hpp"
#include "io_pool.hpp"
#include "ip_limiter.hpp"
#include "metrics.hpp"

#include <atomic>
#include <cstddef>
#include <utility>

namespace vantelo::relay {

// What every connection of the relay shares. Lives as long as the server.
struct ServerContext {
  const Options& options;
  Metrics& metrics;
  Hub& hub;
  IpLimiter& ip_limiter;
  CodeHasher& code_hash;
  MemberIds& ids;
  IoPool& io;
  Cluster* cluster;  // null unless rooms are shared through Redis
  std::atomic<std::size_t> open_sockets{0};
};

// Holds one of the relay's --max-connections places for as long as the
// socket it was taken for lives, from accept through the WebSocket's end.
class SocketPlace {
 public:
  explicit SocketPlace(std::atomic<std::size_t>& count) : count_(&count) {}
  SocketPlace(SocketPlace&& other) noexcept : count_(std::exchange(other.count_, nullptr)) {}
  SocketPlace& operator=(SocketPlace&&) = delete;
  ~SocketPlace() {
    if (count_) count_->fetch_sub(1, std::memory_order_relaxed);
  }

 private:
  std::atomic<std::size_t>* count_;
};

}  // namespace vantelo::relay
