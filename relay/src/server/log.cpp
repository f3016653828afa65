/*
 * Writes timestamped log lines to standard error, skipping any below the level set by set_level,
 * which any thread may change at any time.
 */
#include "log.hpp"

#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace vantelo::relay::log {
namespace {

std::atomic<LogLevel> threshold{LogLevel::info};

void write_line(LogLevel level, std::string_view label, std::string_view message) {
  if (level < threshold.load(std::memory_order_relaxed)) return;
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t seconds = system_clock::to_time_t(now);
  // Milliseconds within the current second: an epoch time ending in 12345 ms gives 345.
  auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  // gmtime_r fills a local struct, so threads do not share the result.
  gmtime_r(&seconds, &utc);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
  std::string line;
  line.reserve(64 + message.size());
  line += stamp;
  line += label;
  line += ' ';
  line += message;
  line += '\n';
  std::size_t done = 0;
  // Retries partial writes; a failed or zero-length write drops the rest of the line.
  while (done < line.size()) {
    ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n <= 0) return;  // nowhere to complain to
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

void set_level(LogLevel level) { threshold.store(level); }
void info(std::string_view message) { write_line(LogLevel::info, "info", message); }
void warn(std::string_view message) { write_line(LogLevel::warn, "warn", message); }
void error(std::string_view message) { write_line(LogLevel::error, "error", message); }

}  // namespace vantelo::relay::log
