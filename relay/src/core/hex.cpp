/*
 * Reads a fixed-width run of hex digits in either case into an unsigned value.
 */
#include "hex.hpp"

namespace vantelo::relay {

std::optional<std::uint32_t> read_hex(std::string_view text, std::size_t at, std::size_t count) {
  // Checks `at` first, so that `text.size() - at` cannot wrap. For example, size 5, at 3 and count
  // 4 leave 2 characters, which gives nothing.
  if (at > text.size() || text.size() - at < count) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text.substr(at, count)) {
    std::uint32_t digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<std::uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    else
      return std::nullopt;
    // Each digit shifts the value left by four bits: "C3" gives 12 * 16 + 3 = 195.
    value = value * 16 + digit;
  }
  return value;
}

}  // namespace vantelo::relay
