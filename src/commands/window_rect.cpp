/*
 * Reads the x, y, w, h numbers of a window command into a PlainRect, prints one as text, and
 * checks a raw JSON area that may be null.
 */
#include "commands/window_rect.h"

#include <cmath>

#include "core/number_text.h"

namespace vantelo {

const std::vector<ArgSpec>& rect_args() {
  static const std::vector<ArgSpec> specs = {
      {"x", ArgType::number}, {"y", ArgType::number}, {"w", ArgType::number}, {"h", ArgType::number}};
  return specs;
}

PlainRect rect_from(const Args& args) {
  return {args.number("x"), args.number("y"), args.number("w"), args.number("h")};
}

std::string rect_text(const PlainRect& rect) {
  // w=1440, h=900, x=0, y=25 gives "1440x900 at (0,25)".
  return shortest_number_text(rect.w) + "x" + shortest_number_text(rect.h) + " at (" + shortest_number_text(rect.x) +
         "," + shortest_number_text(rect.y) + ")";
}

Result<std::optional<PlainRect>> area_from(const Json& value, std::string_view command) {
  const Error refused{std::string(command) + ": area must be null or {x, y, w, h} numbers with a positive size"};
  // Null means no area, and it succeeds with an empty optional.
  if (value.is_null()) return std::optional<PlainRect>();
  if (!value.is_object()) return refused;
  double part[4];
  const char* const keys[4] = {"x", "y", "w", "h"};
  for (int i = 0; i < 4; ++i) {
    auto found = value.find(keys[i]);
    if (found == value.end() || !found->is_number()) return refused;
    part[i] = found->get<double>();
    if (!std::isfinite(part[i])) return refused;
  }
  // Width and height must be above zero, while x and y may be any finite number, negative ones
  // included.
  if (part[2] <= 0 || part[3] <= 0) return refused;
  return std::optional<PlainRect>(PlainRect{part[0], part[1], part[2], part[3]});
}

}  // namespace vantelo
