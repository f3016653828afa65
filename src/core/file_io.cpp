/*
 * Wraps the POSIX calls for writing a whole buffer, creating a chain of folders and reading a
 * whole file, and turns each errno into the system's message for that number.
 */
#include "core/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vantelo {

std::string system_error_text(int error_number) { return std::generic_category().message(error_number); }

WriteOutcome write_all(int fd, std::string_view text) {
  WriteOutcome outcome;
  while (outcome.written < text.size()) {
    ssize_t written = ::write(fd, text.data() + outcome.written, text.size() - outcome.written);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write that takes zero bytes sets no errno, so it is reported as EIO.
      outcome.status = Error{system_error_text(written < 0 ? errno : EIO)};
      break;
    }
    outcome.written += static_cast<std::size_t>(written);
  }
  return outcome;
}

Status make_folders(const std::filesystem::path& folder) {
  std::filesystem::path partial;
  for (const auto& part : folder) {
    partial /= part;
    // Skips the root and empty parts, and makes each prefix in turn, such as /a and then /a/b.
    if (part.empty() || part == "/") continue;
    if (::mkdir(partial.c_str(), 0777) == 0) continue;
    int failure = errno;
    struct stat info {};
    // EEXIST is accepted only when the existing entry is a folder; a file with that name fails
    // with the EEXIST text.
    if (failure == EEXIST && ::stat(partial.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
    return Error{system_error_text(failure)};
  }
  return Status::success();
}

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  // Non-blocking, so that a FIFO in place of a file cannot hang the caller.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return Error{system_error_text(errno)};
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    return Error{system_error_text(EISDIR)};
  }
  std::string text;
  // The size is only a reservation hint: reading runs to end of file, so a file that grows or
  // reports size 0 is still read whole.
  if (info.st_size > 0) text.reserve(static_cast<size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int saved = errno;
      ::close(fd);
      return Error{system_error_text(saved)};
    }
    if (got == 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return text;
}

}  // namespace vantelo
