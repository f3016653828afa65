/*
 * Makes the per-start token for the Shell extension. fill_random draws the bytes from getrandom,
 * and shell_token_text spells them as hex. write_shell_token writes that text to a temporary file
 * in the same folder, then renames it over "shell-token". is_shell_token checks only the form that
 * shell_token_text produces: 64 lower-case hex digits.
 */
#include "core/shell_token.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/file_io.h"

namespace vantelo {
namespace {

constexpr char kHex[] = "0123456789abcdef";

Status fill_random(ShellTokenBytes& bytes) {
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
    // An interrupted call is retried. A short read keeps what arrived and asks only for the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error{system_error_text(errno)};
    got += std::size_t(n);
  }
  return {};
}

}  // namespace

std::string shell_token_text(const ShellTokenBytes& bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    // The high half of each byte comes first, so the byte 0x3c becomes "3c".
    text += kHex[byte >> 4];
    text += kHex[byte & 0x0f];
  }
  return text;
}

bool is_shell_token(std::string_view text) {
  return text.size() == kShellTokenBytes * 2 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

Result<std::string> write_shell_token(const std::filesystem::path& folder) {
  const std::string context = "cannot write the GNOME Shell token in " + folder.string();
  ShellTokenBytes bytes{};
  if (auto drawn = fill_random(bytes); !drawn) return error_with_context(context, drawn.error());
  const std::string token = shell_token_text(bytes);
  // A new file renamed over the old one: the extension never reads half a
  // token, and a link left where the file was is replaced, not followed.
  std::string temporary = (folder / (std::string(kShellTokenFile) + ".XXXXXX")).string();
  const int fd = ::mkstemp(temporary.data());  // 0600
  if (fd < 0) return error_with_context(context, system_error_text(errno));
  const WriteOutcome wrote = write_all(fd, token);
  const bool closed = ::close(fd) == 0;
  // errno is saved straight after close, before unlink below can change it.
  const int close_error = errno;
  if (!wrote.status || !closed) {
    ::unlink(temporary.c_str());
    // When both the write and the close failed, the write's error is the one reported.
    return error_with_context(context, wrote.status ? system_error_text(close_error) : wrote.status.error());
  }
  // Because the temporary file sits in the same folder, the rename swaps it in place of the old
  // file in one step.
  if (::rename(temporary.c_str(), (folder / kShellTokenFile).c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return error_with_context(context, system_error_text(error));
  }
  return token;
}

}  // namespace vantelo
