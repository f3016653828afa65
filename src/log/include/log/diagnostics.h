#pragma once
// The diagnostics report: a one-line build header and the tail of the log.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace vantelo {

inline constexpr std::string_view kNoLogFile = "(no log file found)";

// The last `max_lines` lines of `text`, joined with line feeds. One carriage
// return before each line feed is dropped; a final line feed starts no line.
std::string log_tail(std::string_view text, size_t max_lines = 200);

// "Vantelo v{version} · {commit} · built {built} · {os}\n\n--- log tail ---\n{tail}";
// a build value that is not a string reads "?".
std::string diagnostics_report(const Json& build, std::string_view tail);

// The text of the newest regular file in `folder`, or nothing when there is
// none that can be read as UTF-8.
std::optional<std::string> newest_log_text(const std::filesystem::path& folder);

// The report for this build and the log folder as it is now.
std::string diagnostics();

}  // namespace vantelo
