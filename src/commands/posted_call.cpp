/*
 * Splits a posted call at its first line break: the command name comes before it and the body
 * after it.
 */
#include "commands/posted_call.h"

namespace vantelo {

Result<PostedCall> split_posted_call(std::string_view text) {
  const auto line_break = text.find('\n');
  if (line_break == std::string_view::npos) return Error{"posted call: no line break after the command's name"};
  if (line_break == 0) return Error{"posted call: no command name"};
  return PostedCall{text.substr(0, line_break), text.substr(line_break + 1)};
}

}  // namespace vantelo
