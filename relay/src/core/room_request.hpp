#pragma once

#include "room.hpp"

#include <string>
#include <string_view>
#include <variant>

namespace vantelo::relay {

// What a WebSocket upgrade to "/r/{code}?role=...&name=..." asks for.
struct RoomRequest {
  std::string code;
  Role role;
  std::string name;
};

// Why a request is turned away before the upgrade, as an HTTP status and a
// short reason for the body.
struct Refusal {
  int status;
  std::string reason;
};

inline constexpr std::size_t max_name_bytes = 64;

// A name goes into JSON for other members: at most max_name_bytes of text
// (UTF-8 without encoded surrogates), never raw bytes.
bool is_acceptable_name(std::string_view name);

// Reads the request target. Unknown query parameters (such as `hint`) are
// ignored; a missing `name` counts as empty.
std::variant<RoomRequest, Refusal> parse_room_target(std::string_view target);

}  // namespace vantelo::relay
