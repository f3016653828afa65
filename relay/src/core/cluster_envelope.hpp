#pragma once

#include "room.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vantelo::relay {

// What the nodes of a cluster tell each other on a room's channel. Each is a
// JSON object naming its kind in "t" and the node instance it comes from in
// "node":
//   {"t":"j","node":…,"id":…,"role":…,"name":…[,"geo":{…}]}  a member joined
//   {"t":"l","node":…,"id":…}                                  a member left
//   {"t":"m","node":…,"id":…}\n<frame>                         a member sent <frame>
// A join envelope is also the member's record in Redis, so a node joining a
// room reads the members' records exactly as it reads joins. A message
// carries the member's frame after the line end exactly as sent, so the
// receiving node relays it byte for byte (quoting never leaves a raw line
// end in the head).
struct Envelope {
  enum class Kind { join, leave, message };
  Kind kind;
  std::string node;
  MemberInfo member;               // only the id for leave and message
  std::optional<std::string> geo;  // join: raw JSON of the member's last geo
  std::string text;                // message: the frame as sent
};

std::string join_envelope(std::string_view node, const MemberInfo& member, const std::optional<std::string>& geo);
std::string leave_envelope(std::string_view node, std::string_view id);
std::string message_envelope(std::string_view node, std::string_view id, std::string_view text);

// Nullopt for anything that is not a well-formed envelope: whatever Redis
// hands over is checked like a client's frame.
std::optional<Envelope> parse_envelope(std::string_view text);

}  // namespace vantelo::relay
