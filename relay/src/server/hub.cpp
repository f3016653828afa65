/*
 * Keeps the map from room code to RoomSlot and the per-slot counts that decide when a slot is
 * removed. Every change to membership takes the hub lock and then the slot's lock, while relaying
 * through handle takes only the slot's lock. A member joins directly with join, or in two steps
 * with reserve followed by exactly one admit or release, each of which undoes the pending count
 * that reserve added.
 */
#include "hub.hpp"

namespace vantelo::relay {

bool Hub::has_room_for(const std::string& code) {
  std::lock_guard lock(mutex_);
  auto it = rooms_.find(code);
  if (it == rooms_.end()) return true;
  std::lock_guard room_lock(it->second->mutex);
  return it->second->room.size() < max_members_;
}

// Creates the slot on first use and counts it once in the rooms gauge.
std::shared_ptr<RoomSlot>& Hub::slot_for(const std::string& code) {
  auto& slot = rooms_[code];
  if (!slot) {
    slot = std::make_shared<RoomSlot>();
    slot->code = code;
    metrics_.rooms.fetch_add(1, std::memory_order_relaxed);
  }
  return slot;
}

void Hub::erase_if_unused(const std::shared_ptr<RoomSlot>& slot) {
  if (slot->local != 0 || slot->pending != 0) return;
  auto it = rooms_.find(slot->code);
  // Compares the pointer, not just the code, so a slot already replaced under the same code is
  // left alone.
  if (it != rooms_.end() && it->second == slot) {
    rooms_.erase(it);
    metrics_.rooms.fetch_sub(1, std::memory_order_relaxed);
  }
}

std::shared_ptr<RoomSlot> Hub::join(const std::string& code, const MemberInfo& info,
                                    std::weak_ptr<Connection> connection) {
  std::lock_guard lock(mutex_);
  if (draining_) return nullptr;
  auto& slot = slot_for(code);
  std::lock_guard room_lock(slot->mutex);
  if (slot->room.size() >= max_members_) return nullptr;
  slot->room.join(info, std::move(connection));
  ++slot->local;
  // With two members already here, the third join makes local 3 and adds 3.
  metrics_.messages_out.fetch_add(slot->local, std::memory_order_relaxed);  // hello + joins
  return slot;
}

std::shared_ptr<RoomSlot> Hub::reserve(const std::string& code) {
  std::lock_guard lock(mutex_);
  if (draining_) return nullptr;
  auto slot = slot_for(code);
  std::lock_guard room_lock(slot->mutex);
  ++slot->pending;
  return slot;
}

bool Hub::admit(const std::shared_ptr<RoomSlot>& slot, const MemberInfo& info, std::weak_ptr<Connection> connection,
                bool enforce) {
  std::lock_guard lock(mutex_);
  std::lock_guard room_lock(slot->mutex);
  // The reserved place is given back first, whether or not the member gets in.
  --slot->pending;
  if (draining_ || (enforce && slot->room.size() >= max_members_)) {
    erase_if_unused(slot);
    return false;
  }
  slot->room.join(info, std::move(connection));
  ++slot->local;
  metrics_.messages_out.fetch_add(slot->local, std::memory_order_relaxed);  // hello + joins
  return true;
}

void Hub::release(const std::shared_ptr<RoomSlot>& slot) {
  std::lock_guard lock(mutex_);
  std::lock_guard room_lock(slot->mutex);
  --slot->pending;
  erase_if_unused(slot);
}

HandleResult Hub::handle(RoomSlot& slot, std::string_view id, std::string_view text) {
  std::lock_guard lock(slot.mutex);
  return slot.room.handle(id, text);
}

void Hub::leave(const std::shared_ptr<RoomSlot>& slot, std::string_view id) {
  bool announce = !draining_;
  std::lock_guard lock(mutex_);
  std::lock_guard room_lock(slot->mutex);
  // A member no longer in the room changes nothing, so a second leave for the same id is harmless.
  if (!slot->room.contains(id)) return;
  slot->room.leave(id, announce);
  --slot->local;
  if (announce) metrics_.messages_out.fetch_add(slot->local, std::memory_order_relaxed);
  erase_if_unused(slot);
}

std::vector<std::shared_ptr<Connection>> Hub::drain() {
  draining_ = true;
  std::vector<std::shared_ptr<Connection>> all;
  std::lock_guard lock(mutex_);
  for (auto& [code, slot] : rooms_) {
    std::lock_guard room_lock(slot->mutex);
    // Only outboxes that are Connections are returned; any others are skipped.
    for (auto& outbox : slot->room.outboxes())
      if (auto connection = std::dynamic_pointer_cast<Connection>(outbox)) all.push_back(std::move(connection));
  }
  return all;
}

}  // namespace vantelo::relay
