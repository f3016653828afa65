#pragma once
// Thin POSIX file helpers whose errors carry the system's error text.
#include <filesystem>
#include <string>

#include "core/result.h"

namespace vantelo {

// The whole content of a file; the error is the system's text ("No such file or directory").
Result<std::string> read_whole_file(const std::filesystem::path& path);

// Creates `folder` and every missing folder above it (mode 0777 before the
// umask). An existing folder is fine. The error is the system's text.
Status make_folders(const std::filesystem::path& folder);

// The system's text for an errno value.
std::string system_error_text(int error_number);

}  // namespace vantelo
