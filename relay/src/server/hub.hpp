#pragma once

#include "../core/room.hpp"
#include "code_hash.hpp"
#include "metrics.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace vantelo::relay {

// A member's connection as the hub sees it: something that takes frames and
// can be asked to leave when the relay shuts down.
class Connection : public Outbox {
 public:
  virtual void go_away() = 0;
};

// One room and the lock that guards it. Connections keep a reference to
// their slot, so relaying a message takes only the room's own lock.
struct RoomSlot {
  std::mutex mutex;
  Room room;
  std::string code;
  // Members held by this node, and joins waiting for Redis to answer. The
  // slot goes when both are zero, whatever members other nodes hold.
  std::size_t local = 0;
  std::size_t pending = 0;
};

// Every room of the relay. Rooms appear with their first member and vanish
// with their last. Lock order: the hub's lock before a room's lock.
class Hub {
 public:
  Hub(std::size_t max_members, Metrics& metrics) : max_members_(max_members), metrics_(metrics) {}

  // A cheap early answer before the upgrade; join() decides for real.
  bool has_room_for(const std::string& code);

  // Null when the room is full or the relay is shutting down.
  std::shared_ptr<RoomSlot> join(const std::string& code, const MemberInfo& info, std::weak_ptr<Connection> connection);

  // Joining in two steps, when the room's members are counted in Redis: a
  // place held while Redis is asked (null when shutting down), then the
  // member admitted (`enforce`: check the member count here, because Redis
  // did not) or the place given back.
  std::shared_ptr<RoomSlot> reserve(const std::string& code);
  bool admit(const std::shared_ptr<RoomSlot>& slot, const MemberInfo& info, std::weak_ptr<Connection> connection,
             bool enforce);
  void release(const std::shared_ptr<RoomSlot>& slot);

  HandleResult handle(RoomSlot& slot, std::string_view id, std::string_view text);

  void leave(const std::shared_ptr<RoomSlot>& slot, std::string_view id);

  // Stops new joins and silences "leave" (everyone is going), and returns
  // every member so that each can be closed with "going away".
  std::vector<std::shared_ptr<Connection>> drain();
  bool draining() const { return draining_; }

 private:
  std::shared_ptr<RoomSlot>& slot_for(const std::string& code);  // under mutex_
  void erase_if_unused(const std::shared_ptr<RoomSlot>& slot);   // under mutex_ and the slot's lock

  std::size_t max_members_;
  Metrics& metrics_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<RoomSlot>> rooms_;
  std::atomic<bool> draining_{false};
};

}  // namespace vantelo::relay
