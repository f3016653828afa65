#pragma once
// The folder where this user's running instance is found, and the lock taken
// there while a start decides whether it is the first. The name must be known
// in advance to every start, so it cannot be made unguessable: it is safe only
// in a folder that no other user can enter, so that no one else can take the
// name first, hold its lock, or put a link in its place.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace vantelo {

// Why `folder` is not private to `uid`, for people, or nothing when it is: a
// real folder (a link to one does not count), owned by `uid`, mode exactly
// 0700.
std::optional<std::string> private_folder_fault(const std::filesystem::path& folder, uid_t uid);

// The folder for `uid`'s rendezvous: `xdg_runtime_dir` when it is an absolute
// path to a private folder, else `temp_root`/vantelo-{uid}, made 0700 when
// missing. When that one is there but not private (another user's, a link, a
// wider mode), it is refused with an error that says how to fix it: there is
// no other place where a later start would look.
Result<std::filesystem::path> rendezvous_folder(std::string_view xdg_runtime_dir,
                                                const std::filesystem::path& temp_root, uid_t uid);

// An exclusive flock on a file, held until released or destroyed. The kernel
// drops the lock of a process that dies, however it dies.
class FileLock {
 public:
  enum class Outcome {
    held,
    // Another open of the file held the lock for the whole time limit.
    busy,
    // The file could not be opened (a link in its place, say).
    failed,
  };

  // Opens `path` without following a link, creating it 0600, and tries for
  // the lock until `limit` has passed; never waits longer.
  static FileLock take(const std::filesystem::path& path, std::chrono::milliseconds limit);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  Outcome outcome() const { return outcome_; }
  // Why it is not held, for people.
  const std::string& error() const { return error_; }
  void release();

 private:
  FileLock(Outcome outcome, int fd, std::string error) : outcome_(outcome), fd_(fd), error_(std::move(error)) {}

  Outcome outcome_;
  int fd_;
  std::string error_;
};

}  // namespace vantelo
