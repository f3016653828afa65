/*
 * Checks that a room code is 6 to 12 bytes, each from the room code alphabet.
 */
#include "room_code.hpp"

namespace vantelo::relay {

bool is_valid_room_code(std::string_view code) {
  if (code.size() < 6 || code.size() > 12) return false;
  for (char c : code)
    if (room_code_alphabet.find(c) == std::string_view::npos) return false;
  return true;
}

}  // namespace vantelo::relay
