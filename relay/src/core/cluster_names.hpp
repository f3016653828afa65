#pragma once

#include <string>
#include <string_view>

namespace vantelo::relay {

// Where one room lives in Redis. `room_key` is the keyed hash of the room's
// code, never the code: whoever can read Redis must not be able to join the
// room. The braces make Redis Cluster keep a room's keys and channel on one
// shard.
struct RoomKeys {
  std::string channel;  // what the room's members send, joins and leaves
  std::string leases;   // sorted set: member id -> lease end (Redis clock, ms)
  std::string members;  // hash: member id -> the member's join envelope
};

RoomKeys room_keys(std::string_view room_key);

// The room key back from a channel name, or empty if the name is not one of ours.
std::string_view room_key_of_channel(std::string_view channel);

// A node's name shows in logs and envelopes: 1 to 64 of [A-Za-z0-9._-].
bool valid_node_name(std::string_view name);

}  // namespace vantelo::relay
