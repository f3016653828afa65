/*
 * Builds the diagnostics report: diagnostics() finds the log folder, reads the newest regular file
 * in it, keeps that file's last lines and puts them under a one-line build header. The tail
 * becomes kNoLogFile when there is no folder or usable file, or when the text is not valid UTF-8.
 */
#include "log/diagnostics.h"

#include <deque>

#include "core/app_paths.h"
#include "core/file_io.h"
#include "core/utf8.h"
#include "log/build_info.h"

namespace vantelo {
namespace {

// A missing key, a non-string value or a build that is not an object all read "?".
std::string text_or_unknown(const Json& build, const char* key) {
  if (build.is_object()) {
    auto found = build.find(key);
    if (found != build.end() && found->is_string()) return found->get<std::string>();
  }
  return "?";
}

}  // namespace

std::string log_tail(std::string_view text, size_t max_lines) {
  std::deque<std::string_view> kept;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    kept.push_back(line);
    // Only the last max_lines lines stay in the deque, so memory grows with max_lines and not with
    // the text. Example: "a\r\nb\nc\n" with max_lines 2 splits into a, b and c, keeps b and c, and
    // returns "b\nc".
    if (kept.size() > max_lines) kept.pop_front();
  }
  std::string tail;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) tail += '\n';
    tail += kept[i];
  }
  return tail;
}

std::string diagnostics_report(const Json& build, std::string_view tail) {
  std::string report = "Vantelo v" + text_or_unknown(build, "version") + " \u00B7 " + text_or_unknown(build, "commit") +
                       " \u00B7 built " + text_or_unknown(build, "built") + " \u00B7 " + text_or_unknown(build, "os") +
                       "\n\n--- log tail ---\n";
  report += tail;
  return report;
}

std::optional<std::string> newest_log_text(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return std::nullopt;
  std::optional<fs::path> newest;
  std::optional<fs::file_time_type> newest_time;
  // A listing error stops the search and keeps what was found so far; an entry whose type cannot
  // be read is skipped.
  for (auto it = entries; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    std::error_code entry_error;
    if (!it->is_regular_file(entry_error) || entry_error) continue;
    std::error_code time_error;
    auto time = it->last_write_time(time_error);
    std::optional<fs::file_time_type> known = time_error ? std::nullopt : std::optional(time);
    // A file whose time cannot be read is older than any other; on equal
    // times the one listed later wins.
    if (!newest || (known && (!newest_time || *known >= *newest_time)) || (!known && !newest_time)) {
      newest = it->path();
      newest_time = known;
    }
  }
  if (!newest) return std::nullopt;
  auto text = read_whole_file(*newest);
  // Only the newest file is tried. When it cannot be read or is not valid UTF-8, no older file
  // takes its place.
  if (!text || !is_valid_utf8(text.value())) return std::nullopt;
  return std::move(text).value();
}

std::string diagnostics() {
  auto folder = log_folder();
  std::optional<std::string> text = folder ? newest_log_text(folder.value()) : std::nullopt;
  return diagnostics_report(build_info(), text ? log_tail(*text) : std::string(kNoLogFile));
}

}  // namespace vantelo
