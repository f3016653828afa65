#pragma once

#include "../core/member_ids.hpp"
#include "../core/options.hpp"
#include "address_places.hpp"
#include "cluster.hpp"
#include "code_hash.hpp"
#include "hub.hpp"
#include "io_pool.hpp"
#include "ip_limiter.hpp"
#include "metrics.hpp"

#include <atomic>
#include <cstddef>
#include <optional>
#include <utility>

namespace vantelo::relay {

// What every connection of the relay shares. Lives as long as the server.
struct ServerContext {
  const Options& options;
  Metrics& metrics;
  Hub& hub;
  IpLimiter& ip_limiter;
  AddressPlaces& address_places;
  CodeHasher& code_hash;
  MemberIds& ids;
  IoPool& io;
  Cluster* cluster;  // null unless rooms are shared through Redis
  std::atomic<std::size_t> open_sockets{0};
};

// Holds one of the relay's --max-connections places for as long as the
// socket it was taken for lives, from accept through the WebSocket's end;
// from the upgrade on, also its client address's place.
class SocketPlace {
 public:
  explicit SocketPlace(std::atomic<std::size_t>& count) : count_(&count) {}
  SocketPlace(SocketPlace&& other) noexcept
      : count_(std::exchange(other.count_, nullptr)), address_(std::move(other.address_)) {}
  SocketPlace& operator=(SocketPlace&&) = delete;
  ~SocketPlace() {
    if (count_) count_->fetch_sub(1, std::memory_order_relaxed);
  }

  void hold(AddressPlaces::Place place) { address_.emplace(std::move(place)); }

 private:
  std::atomic<std::size_t>* count_;
  std::optional<AddressPlaces::Place> address_;
};

}  // namespace vantelo::relay
