/*
 * Formats one log record as a single line: a UTC date and time stamp built with snprintf, then the
 * target, the level name and the message, ended by a line feed.
 */
#include "log/line_format.h"

#include <cstdio>
#include <ctime>

namespace vantelo::logging {

std::string_view level_name(Level level) {
  switch (level) {
    case Level::error: return "ERROR";
    case Level::warn: return "WARN";
    case Level::info: return "INFO";
    case Level::debug: return "DEBUG";
    case Level::trace: return "TRACE";
  }
  // This line is reached only for a value outside the enum, and such a record is labelled INFO.
  return "INFO";
}

void append_log_line(std::string& out, Level level, std::string_view target, std::string_view message,
                     std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  // Whole seconds, rounded down also before 1970.
  std::time_t seconds = static_cast<std::time_t>(floor<std::chrono::seconds>(when.time_since_epoch()).count());
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  // With a four-digit year the stamp "[YYYY-MM-DD][HH:MM:SS][" is 23 characters, well within the
  // 48-byte buffer.
  char stamp[48];
  int length = std::snprintf(stamp, sizeof stamp, "[%04d-%02d-%02d][%02d:%02d:%02d][", utc.tm_year + 1900,
                             utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  std::string_view name = level_name(level);
  // The five extra bytes are "][", "] " and the closing line feed, so the line needs at most one
  // allocation.
  out.reserve(out.size() + size_t(length) + target.size() + name.size() + message.size() + 5);
  out.append(stamp, size_t(length));
  out.append(target);
  out.append("][");
  out.append(name);
  out.append("] ");
  out.append(message);
  out.push_back('\n');
}

std::string format_log_line(Level level, std::string_view target, std::string_view message,
                            std::chrono::system_clock::time_point when) {
  std::string line;
  append_log_line(line, level, target, message, when);
  return line;
}

}  // namespace vantelo::logging
