#pragma once
// "[YYYY-MM-DD][HH:MM:SS][target][LEVEL] message\n", time in UTC: the one line
// format of standard output and the log file.
#include <chrono>
#include <string>
#include <string_view>

#include "log/log.h"

namespace vantelo::logging {

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE".
std::string_view level_name(Level level);

// Appends the formatted record, line feed included, to `out`.
void append_log_line(std::string& out, Level level, std::string_view target, std::string_view message,
                     std::chrono::system_clock::time_point when);

std::string format_log_line(Level level, std::string_view target, std::string_view message,
                            std::chrono::system_clock::time_point when);

}  // namespace vantelo::logging
