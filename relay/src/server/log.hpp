#pragma once

#include "../core/options.hpp"

#include <string_view>

namespace vantelo::relay::log {

// One line per call on standard error: "2026-01-02T03:04:05.678Z info message".
// Each line is written with a single write(2), so lines from several I/O
// threads never interleave.
void set_level(LogLevel level);
void info(std::string_view message);
void warn(std::string_view message);
void error(std::string_view message);

}  // namespace vantelo::relay::log
