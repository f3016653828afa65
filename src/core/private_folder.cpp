/*
 * Picks the folder for the instance socket and takes an exclusive lock file. private_folder_fault
 * checks a path without following a link: it must be a real folder owned by `uid` with mode
 * exactly 0700. rendezvous_folder uses XDG_RUNTIME_DIR when that passes the check. Otherwise it
 * makes or reuses "vantelo-<uid>" under the temp root and requires that folder to pass.
 * FileLock::take retries a non-blocking flock until the limit runs out. The lock lasts as long as
 * the descriptor, which the move operations hand over and release closes.
 */
#include "core/private_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <thread>
#include <utility>

#include "core/file_io.h"
#include "core/number_text.h"

namespace vantelo {
namespace {

// How often a busy lock is tried again: short beside the limit, long beside
// the few milliseconds a start holds it.
constexpr std::chrono::milliseconds kLockRetry{25};

std::string octal_mode(mode_t mode) {
  char text[8];
  // Masking with 07777 keeps the permission and special bits only, so a mode of 0755 prints as
  // "0755".
  std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
  return text;
}

std::string seconds_text(std::chrono::milliseconds span) {
  return shortest_number_text(double(span.count()) / 1000.0) + " s";
}

}  // namespace

std::optional<std::string> private_folder_fault(const std::filesystem::path& folder, uid_t uid) {
  struct stat info {};
  // lstat reports a link as a link, rather than whatever it points to.
  if (::lstat(folder.c_str(), &info) != 0) return folder.string() + ": " + system_error_text(errno);
  if (S_ISLNK(info.st_mode)) return folder.string() + " is a link";
  if (!S_ISDIR(info.st_mode)) return folder.string() + " is not a folder";
  if (info.st_uid != uid)
    return folder.string() + " belongs to uid " + std::to_string(info.st_uid) + ", not " + std::to_string(uid);
  // Only an exact match passes: 0750 fails, and so does the stricter 0600.
  if ((info.st_mode & 07777) != 0700) return folder.string() + " has mode " + octal_mode(info.st_mode) + ", not 0700";
  return std::nullopt;
}

Result<std::filesystem::path> rendezvous_folder(std::string_view xdg_runtime_dir,
                                                const std::filesystem::path& temp_root, uid_t uid) {
  // A relative or empty XDG_RUNTIME_DIR is skipped, and so is one that fails the check; the
  // temp-root folder is used without reporting why.
  if (xdg_runtime_dir.starts_with('/') && !private_folder_fault(xdg_runtime_dir, uid))
    return std::filesystem::path(xdg_runtime_dir);
  const std::filesystem::path folder = temp_root / ("vantelo-" + std::to_string(uid));
  // EEXIST means the folder is already there, possibly made by someone else, which is why the
  // check below runs for a reused folder too.
  if (::mkdir(folder.c_str(), 0700) == 0) {
    // The umask may have taken more than the group's and others' bits; the
    // folder is new and ours, so its mode is set outright.
    if (::chmod(folder.c_str(), 0700) != 0)
      return error_with_context("cannot set the mode of " + folder.string(), system_error_text(errno));
  } else if (errno != EEXIST) {
    return error_with_context("cannot create " + folder.string(), system_error_text(errno));
  }
  // This check covers both a folder just made and one that was already there.
  if (auto fault = private_folder_fault(folder, uid))
    return Error{"the folder for the instance socket is not private: " + *fault +
                 "; remove it, or set XDG_RUNTIME_DIR to a folder of yours with mode 0700"};
  return folder;
}

FileLock FileLock::take(const std::filesystem::path& path, std::chrono::milliseconds limit) {
  // O_NOFOLLOW refuses a link at the lock path. O_CLOEXEC keeps programs this process starts from
  // inheriting the descriptor, and with it the lock.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return {Outcome::failed, -1, error_with_context("cannot open " + path.string(), system_error_text(errno)).message};
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return {Outcome::held, fd, {}};
    const int failure = errno;
    // An interrupted try is retried just like a busy lock. Any other error ends the attempt at
    // once.
    if (failure != EWOULDBLOCK && failure != EINTR) {
      ::close(fd);
      return {Outcome::failed, -1,
              error_with_context("cannot lock " + path.string(), system_error_text(failure)).message};
    }
    // The deadline is checked only after a failed try, so a limit of zero still tries once.
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kLockRetry);
  }
  ::close(fd);
  // The limit is shown in seconds, for example 1500 ms as "1.5 s".
  return {Outcome::busy, -1, "another process has held " + path.string() + " for more than " + seconds_text(limit)};
}

FileLock::FileLock(FileLock&& other) noexcept
    : outcome_(other.outcome_), fd_(std::exchange(other.fd_, -1)), error_(std::move(other.error_)) {}

// Releasing first drops any lock this object already holds before it takes over the other's.
FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    outcome_ = other.outcome_;
    fd_ = std::exchange(other.fd_, -1);
    error_ = std::move(other.error_);
  }
  return *this;
}

FileLock::~FileLock() { release(); }

void FileLock::release() {
  // Closing the descriptor drops the flock. Resetting fd_ to -1 makes a second release do nothing.
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

}  // namespace vantelo
