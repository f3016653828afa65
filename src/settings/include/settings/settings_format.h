#pragma once
// The text of the settings file: pretty-printed JSON, two-space indent, keys
// in byte order, UTF-8 as is, no line feed after the last bracket.
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"

namespace vantelo {

std::string settings_text(const Json& values);

// One JSON document with optional whitespace around it, nested no deeper than
// kMaxJsonDepth. The error is the parser's description of the fault, with its
// line and column, or names the depth.
Result<Json> parse_settings_text(std::string_view text);

}  // namespace vantelo
