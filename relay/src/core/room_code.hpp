#pragma once

#include <string_view>

namespace vantelo::relay {

// The 32 symbols a room code is made of: no I, O, 0 or 1, so that a code read
// aloud or copied by hand cannot be mistaken.
inline constexpr std::string_view room_code_alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

// True for a code already in normal form: 6 to 12 symbols, all from the
// alphabet. The relay never normalises a code itself; a client that sends
// "abc-def" instead of "ABCDEF" has a bug that should show, not be papered over.
bool is_valid_room_code(std::string_view code);

}  // namespace vantelo::relay
