#include "core/number_text.h"

#include <charconv>
#include <cmath>

namespace vantelo {

std::string shortest_number_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buffer[64];
  // Plain (non-exponent) notation keeps log lines readable; std::to_chars
  // with the fixed format still gives the shortest round-tripping digits.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc{}) {
    auto [end2, ec2] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, ec2 == std::errc{} ? end2 : buffer);
  }
  return std::string(buffer, end);
}

}  // namespace vantelo
