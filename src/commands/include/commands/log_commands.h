#pragma once
#include <string_view>

#include "log/log.h"

namespace vantelo {

class Dispatcher;

// log_line, build_info and diagnostics need nothing of the running shell.
void add_log_commands(Dispatcher& dispatcher);

// The level of a page's log line: exactly "error" or "warn", else info
// (also "Error", "debug" and the empty text).
logging::Level page_log_level(std::string_view level);

}  // namespace vantelo
