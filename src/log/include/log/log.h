#pragma once
// The one log of the program: records go to standard output and to a small
// file in the log folder, with the same line format in both.
#include <string_view>

namespace vantelo::logging {

enum class Level { error, warn, info, debug, trace };

// Target of the host's own records.
inline constexpr std::string_view kTarget = "vantelo_lib";
// Target of the platform layer's records.
inline constexpr std::string_view kPlatformTarget = "vantelo_lib::platform::linux";

// Writes one record. Safe from any thread; records below info are dropped
// before formatting. Before the log service starts this writes to stdout only.
void write(Level level, std::string_view target, std::string_view message);

inline void error(std::string_view message) { write(Level::error, kTarget, message); }
inline void warn(std::string_view message) { write(Level::warn, kTarget, message); }
inline void info(std::string_view message) { write(Level::info, kTarget, message); }

}  // namespace vantelo::logging
