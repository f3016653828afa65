#pragma once

#include "../core/member_ids.hpp"
#include "../core/options.hpp"
#include "address_places.hpp"
#include "cluster.hpp"
#include "code_hash.hpp"
#include "counted_places.hpp"
#include "hub.hpp"
#include "io_pool.hpp"
#include "ip_limiter.hpp"
#include "metrics.hpp"

#include <cstddef>
#include <optional>
#include <utility>

namespace vantelo::relay {

// Sockets the relay holds open beyond --max-connections while their request
// is read or answered, so that a relay full of members still answers its
// health checks (and says "server full" to newcomers) instead of closing
// every new socket unread. Beyond these, new sockets are closed at accept.
inline constexpr std::size_t request_reserve = 1024;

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
  // Every open socket, from accept.
  CountedPlaces sockets{options.max_connections + request_reserve};
  // Members, from their upgrade request until they leave.
  CountedPlaces members{options.max_connections};
};

// Holds the places a socket was given for as long as it lives, from accept
// through the WebSocket's end: its place among open sockets, and from the
// upgrade request on, its place among members and its client address's.
class SocketPlace {
 public:
  explicit SocketPlace(CountedPlaces::Place socket) : socket_(std::move(socket)) {}
  SocketPlace(SocketPlace&&) noexcept = default;
  SocketPlace& operator=(SocketPlace&&) = delete;

  void hold(CountedPlaces::Place member, AddressPlaces::Place address) {
    member_.emplace(std::move(member));
    address_.emplace(std::move(address));
  }
  // The member left its room: its place is free for a newcomer at once,
  // while its socket may still be closing.
  void leave_members() { member_.reset(); }

 private:
  CountedPlaces::Place socket_;
  std::optional<CountedPlaces::Place> member_;
  std::optional<AddressPlaces::Place> address_;
};

}  // namespace vantelo::relay
