#pragma once
// The token that lets this process, and no other program of the user's, open
// a session with Vantelo's GNOME Shell extension: random bytes written at each
// start to a file in the app's private runtime folder, which the extension
// reads at each Open. Anything able to read that folder is already this user
// with the app's own rights.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace vantelo {

inline constexpr std::size_t kShellTokenBytes = 32;
inline constexpr char kShellTokenFile[] = "shell-token";

using ShellTokenBytes = std::array<std::uint8_t, kShellTokenBytes>;

// The bytes as 64 lower-case hex digits.
std::string shell_token_text(const ShellTokenBytes& bytes);

// Whether `text` has the token's form.
bool is_shell_token(std::string_view text);

// Draws fresh bytes from the kernel and writes their text, and nothing else,
// to `folder`/shell-token, mode 0600, replacing the file of an earlier start
// whole (never writing through a link in its place). Answers the text.
Result<std::string> write_shell_token(const std::filesystem::path& folder);

}  // namespace vantelo
