#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vantelo::relay {

// The value of exactly `count` hex digits (either case) starting at `at`:
// "\u00e9" escapes in JSON take 4, "%C3" escapes in request targets take 2.
// Nothing when fewer than `count` characters are left or one is not a digit.
// `count` is at most 8, so that the value fits.
std::optional<std::uint32_t> read_hex(std::string_view text, std::size_t at, std::size_t count);

}  // namespace vantelo::relay
