/*
 * Connects the log's line format and destinations to spdlog. Each sink formats a record with
 * LineFormatter; StdoutSink then writes it to descriptor 1, and FileSink passes it to its
 * SizeLimitedFile. base_sink holds the sink's mutex around sink_it_, so each destination takes
 * whole lines, one at a time.
 */
#include "log/sinks.h"

#include <unistd.h>

#include "core/file_io.h"
#include "log/line_format.h"

namespace vantelo::logging {
namespace {

Level from_spdlog(spdlog::level::level_enum level) {
  switch (level) {
    // critical has no level of its own here and is written as ERROR. Any level not listed, such as
    // off, reads as INFO.
    case spdlog::level::critical:
    case spdlog::level::err: return Level::error;
    case spdlog::level::warn: return Level::warn;
    case spdlog::level::debug: return Level::debug;
    case spdlog::level::trace: return Level::trace;
    default: return Level::info;
  }
}

std::string_view as_view(spdlog::string_view_t text) { return {text.data(), text.size()}; }

}  // namespace

void LineFormatter::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) {
  std::string line;
  append_log_line(line, from_spdlog(msg.level), as_view(msg.logger_name), as_view(msg.payload), msg.time);
  dest.append(line.data(), line.data() + line.size());
}

std::unique_ptr<spdlog::formatter> LineFormatter::clone() const { return std::make_unique<LineFormatter>(); }

StdoutSink::StdoutSink() { set_formatter_(std::make_unique<LineFormatter>()); }

void StdoutSink::sink_it_(const spdlog::details::log_msg& msg) {
  spdlog::memory_buf_t line;
  formatter_->format(msg, line);
  (void)write_all(STDOUT_FILENO, std::string_view(line.data(), line.size()));
}

FileSink::FileSink(std::filesystem::path path, std::uint64_t limit) : file_(std::move(path), limit) {
  set_formatter_(std::make_unique<LineFormatter>());
}

// This takes the same mutex as sink_it_, so opening cannot overlap a write from another thread.
Status FileSink::open_at_startup() {
  std::lock_guard<std::mutex> lock(mutex_);
  return file_.open_at_startup();
}

void FileSink::sink_it_(const spdlog::details::log_msg& msg) {
  spdlog::memory_buf_t line;
  formatter_->format(msg, line);
  file_.append(std::string_view(line.data(), line.size()));
}

}  // namespace vantelo::logging
