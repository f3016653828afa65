#pragma once
// The rectangle the window commands take from the pages (open_overlay,
// open_aim, commit_aim): x, y, w and h, numbers in global screen points.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/args.h"
#include "core/screen_units.h"

namespace vantelo {

// The rectangle's argument specs, in that order.
const std::vector<ArgSpec>& rect_args();

// The rectangle of a call whose arguments include rect_args().
PlainRect rect_from(const Args& args);

// An area handed over as one argument: null, or {x, y, w, h} of finite
// numbers with a positive size; anything else fails, naming `command`.
Result<std::optional<PlainRect>> area_from(const Json& value, std::string_view command);

// "{w}x{h} at ({x},{y})", as the log shows it.
std::string rect_text(const PlainRect& rect);

}  // namespace vantelo
