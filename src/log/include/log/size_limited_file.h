#pragma once
// The log file: appended to line by line, and deleted and started afresh when
// the next line would take it over its size limit, so that it stays small and
// no older file is left behind.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/result.h"

namespace vantelo::logging {

inline constexpr std::uint64_t kLogFileLimit = 40000;

// The start-afresh rule: a non-empty file that the line would take over the
// limit is replaced. An empty file takes any line whole, however long.
constexpr bool needs_fresh_file(std::uint64_t file_size, std::uint64_t line_size, std::uint64_t limit) {
  return file_size != 0 && file_size + line_size > limit;
}

// Not thread-safe: the sink that owns it holds the file's lock around every call.
class SizeLimitedFile {
 public:
  explicit SizeLimitedFile(std::filesystem::path path, std::uint64_t limit = kLogFileLimit);
  ~SizeLimitedFile();
  SizeLimitedFile(const SizeLimitedFile&) = delete;
  SizeLimitedFile& operator=(const SizeLimitedFile&) = delete;

  // Opens the file for appending, creating it when missing; a file already at
  // or over the limit is deleted first. The error is the system's text.
  Status open_at_startup();

  // Appends `line` (its line feed included). When the file cannot be written,
  // deleted or reopened the line is lost for the file; the next call tries again.
  void append(std::string_view line);

  std::uint64_t size() const { return size_; }

 private:
  Status open_for_append();
  Status start_afresh();
  void close();

  std::filesystem::path path_;
  std::uint64_t limit_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace vantelo::logging
