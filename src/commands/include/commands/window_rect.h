#pragma once
// The rectangle the window commands take from the pages (open_overlay,
// open_aim, commit_aim): x, y, w and h, numbers in global screen points.
#include <string>
#include <vector>

#include "commands/args.h"
#include "core/screen_units.h"

namespace vantelo {

// The rectangle's argument specs, in that order.
const std::vector<ArgSpec>& rect_args();

// The rectangle of a call whose arguments include rect_args().
PlainRect rect_from(const Args& args);

// "{w}x{h} at ({x},{y})", as the log shows it.
std::string rect_text(const PlainRect& rect);

}  // namespace vantelo
