#pragma once
// Thin POSIX file helpers whose errors carry the system's error text.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace vantelo {

// The whole content of a file; the error is the system's text ("No such file or directory").
Result<std::string> read_whole_file(const std::filesystem::path& path);

// Creates `folder` and every missing folder above it (mode 0777 before the
// umask). An existing folder is fine. The error is the system's text.
Status make_folders(const std::filesystem::path& folder);

// The system's text for an errno value.
std::string system_error_text(int error_number);

// How far a write_all got.
struct WriteOutcome {
  std::size_t written = 0;  // bytes that went out, also when it stopped early
  Status status;            // the system's text for the error that stopped it
};

// Writes the whole of `text` to `fd`, going on after short writes and
// interruptions. Stops at the first error; a write that takes no byte stops
// it as EIO.
WriteOutcome write_all(int fd, std::string_view text);

}  // namespace vantelo
