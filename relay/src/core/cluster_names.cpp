/*
 * Maps a room key to its Redis channel and key names, maps a channel name back to its room key,
 * and checks node names. The channel is the prefix, the key and "}", and the lease and member keys
 * extend the channel, so room_key_of_channel inverts room_keys for the channel name.
 */
#include "cluster_names.hpp"

namespace vantelo::relay {
namespace {

constexpr std::string_view prefix = "vantelo:{";

}  // namespace

RoomKeys room_keys(std::string_view room_key) {
  std::string channel = std::string(prefix) + std::string(room_key) + "}";
  return {channel, channel + ":leases", channel + ":members"};
}

std::string_view room_key_of_channel(std::string_view channel) {
  // The size check refuses "vantelo:{}", so a match never yields an empty key, and an empty result
  // always means the name is not one of ours.
  if (!channel.starts_with(prefix) || !channel.ends_with('}') || channel.size() <= prefix.size() + 1) return {};
  return channel.substr(prefix.size(), channel.size() - prefix.size() - 1);
}

bool valid_node_name(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace vantelo::relay
