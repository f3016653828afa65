#pragma once
// The two destinations of the log, each with its own lock so that lines never
// interleave within one destination.
#include <spdlog/formatter.h>
#include <spdlog/sinks/base_sink.h>

#include <filesystem>
#include <mutex>

#include "log/size_limited_file.h"

namespace vantelo::logging {

// Formats a record with the program's line format; the logger's name is the target.
class LineFormatter final : public spdlog::formatter {
 public:
  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
  std::unique_ptr<spdlog::formatter> clone() const override;
};

// Standard output, written with write(2). A closed or full standard output
// loses the line there and nothing else: errors are ignored, never thrown,
// so that the file still gets every record.
class StdoutSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  StdoutSink();

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override {}
};

// The size-limited log file. Lines are written unbuffered, so a record is on
// disk before the next statement runs (a panic aborts right after logging).
class FileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit FileSink(std::filesystem::path path, std::uint64_t limit = kLogFileLimit);
  Status open_at_startup();

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override {}

 private:
  SizeLimitedFile file_;
};

}  // namespace vantelo::logging
