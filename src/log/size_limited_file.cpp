/*
 * Keeps the log file's descriptor and a running byte count. The count comes from fstat on each
 * open and grows with each write, and append uses it to decide when to delete the file and open a
 * fresh one.
 */
#include "log/size_limited_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/file_io.h"

namespace vantelo::logging {

SizeLimitedFile::SizeLimitedFile(std::filesystem::path path, std::uint64_t limit)
    : path_(std::move(path)), limit_(limit) {}

SizeLimitedFile::~SizeLimitedFile() { close(); }

void SizeLimitedFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
}

Status SizeLimitedFile::open_for_append() {
  close();
  int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return Error{system_error_text(errno)};
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    int failure = errno;
    ::close(fd);
    return Error{system_error_text(failure)};
  }
  fd_ = fd;
  // The size is read from the file itself, so text already in it counts toward the limit.
  size_ = static_cast<std::uint64_t>(info.st_size);
  return Status::success();
}

Status SizeLimitedFile::start_afresh() {
  close();
  // A file that is already gone is no error; open_for_append then creates the fresh file.
  if (::unlink(path_.c_str()) != 0 && errno != ENOENT) return Error{system_error_text(errno)};
  return open_for_append();
}

Status SizeLimitedFile::open_at_startup() {
  if (auto opened = open_for_append(); !opened) return opened;
  if (size_ >= limit_) return start_afresh();
  return Status::success();
}

void SizeLimitedFile::append(std::string_view line) {
  // A closed descriptor is reopened first. Example with limit 40000: at size 39990 a 20-byte line
  // starts a fresh file, while at size 0 any line is taken whole.
  if (fd_ < 0 && !open_for_append()) return;
  if (needs_fresh_file(size_, line.size(), limit_) && !start_afresh()) return;
  // What went out before a failure still counts toward the limit.
  size_ += write_all(fd_, line).written;
}

}  // namespace vantelo::logging
