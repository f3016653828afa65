#pragma once
#include <string_view>

#include "log/log.h"

namespace vantelo {

// The level of a page's log line: exactly "error" or "warn", else info
// (also "Error", "debug" and the empty text).
logging::Level page_log_level(std::string_view level);

}  // namespace vantelo
