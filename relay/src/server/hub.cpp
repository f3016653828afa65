#include "hub.hpp"

namespace vantelo::relay {

bool Hub::has_room_for(const std::string& code) {
  std::lock_guard lock(mutex_);
  auto it = rooms_.find(code);
  if (it == rooms_.end()) return true;
  std::lock_guard room_lock(it->second->mutex);
  return it->second->room.size() < max_members_;
}

std::shared_ptr<RoomSlot> Hub::join(const std::string& code, const MemberInfo& info,
                                    std::weak_ptr<Connection> connection) {
  std::lock_guard lock(mutex_);
  if (draining_) return nullptr;
  auto& slot = rooms_[code];
  if (!slot) {
    slot = std::make_shared<RoomSlot>();
    slot->code = code;
    metrics_.rooms.fetch_add(1, std::memory_order_relaxed);
  }
  std::lock_guard room_lock(slot->mutex);
  if (slot->room.size() >= max_members_) return nullptr;
  slot->room.join(info, std::move(connection));
  metrics_.messages_out.fetch_add(slot->room.size(), std::memory_order_relaxed);  // hello + joins
  return slot;
}

HandleResult Hub::handle(RoomSlot& slot, std::string_view id, std::string_view text) {
  std::lock_guard lock(slot.mutex);
  return slot.room.handle(id, text);
}

void Hub::leave(const std::shared_ptr<RoomSlot>& slot, std::string_view id) {
  bool announce = !draining_;
  std::lock_guard lock(mutex_);
  std::lock_guard room_lock(slot->mutex);
  if (!slot->room.contains(id)) return;
  slot->room.leave(id, announce);
  if (announce) metrics_.messages_out.fetch_add(slot->room.size(), std::memory_order_relaxed);
  if (slot->room.size() == 0) {
    auto it = rooms_.find(slot->code);
    if (it != rooms_.end() && it->second == slot) {
      rooms_.erase(it);
      metrics_.rooms.fetch_sub(1, std::memory_order_relaxed);
    }
  }
}

std::vector<std::shared_ptr<Connection>> Hub::drain() {
  draining_ = true;
  std::vector<std::shared_ptr<Connection>> all;
  std::lock_guard lock(mutex_);
  for (auto& [code, slot] : rooms_) {
    std::lock_guard room_lock(slot->mutex);
    for (auto& outbox : slot->room.outboxes())
      if (auto connection = std::dynamic_pointer_cast<Connection>(outbox)) all.push_back(std::move(connection));
  }
  return all;
}

}  // namespace vantelo::relay
