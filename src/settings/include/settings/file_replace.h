#pragma once
// Writing the settings file so that a failed or interrupted write never
// destroys the settings that were there before.
#include <filesystem>
#include <string_view>

#include "core/result.h"

namespace vantelo {

// Replaces the content of `path` with `text`: the text goes to a temporary
// file beside it, is synced to the disk and renamed over `path`, and the
// folder is synced. On failure `path` keeps its old content and the temporary
// file is removed. A new file gets mode 0666 before the umask; an existing one
// keeps its mode, and a symbolic link keeps pointing where it did. An existing
// file that cannot be opened for writing is not replaced. The error is the
// system's text.
Status replace_file_contents(const std::filesystem::path& path, std::string_view text);

}  // namespace vantelo
