#include "commands/window_rect.h"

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
  return shortest_number_text(rect.w) + "x" + shortest_number_text(rect.h) + " at (" + shortest_number_text(rect.x) +
         "," + shortest_number_text(rect.y) + ")";
}

}  // namespace vantelo
