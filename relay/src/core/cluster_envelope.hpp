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

// Room for an envelope's own fields (kind, node, id, role, name) around the
// frame or geo it carries.
inline constexpr std::size_t max_envelope_head = 1024;

std::string join_envelope(std::string_view node, const MemberInfo& member, const std::optional<std::string>& geo);
std::string leave_envelope(std::string_view node, std::string_view id);
std::string message_envelope(std::string_view node, std::string_view id, std::string_view text);

// Nullopt for anything that is not a well-formed envelope. Whatever Redis
// hands over is checked as a client's frame and request are, since one bad
// or compromised node must not reach another node's members with what a
// client could not send: ids of the form this relay gives, a role, a name
// that a request could carry, a message or geo no bigger than `max_frame`.
// What a message says (JSON, UTF-8, kind) is checked where a client's is,
// in Room::handle. `why` says what was wrong, for the log.
std::optional<Envelope> parse_envelope(std::string_view text, std::size_t max_frame, std::string_view* why = nullptr);

}  // namespace vantelo::relay
