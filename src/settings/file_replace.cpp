#include "settings/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

#include "core/file_io.h"

namespace vantelo {
namespace {

Error system_error(int error_number) { return Error{system_error_text(error_number)}; }

// Closes a descriptor on every path out of a function.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes now and reports the error close() gives (delayed write errors show up here).
  int close() {
    int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// Where the bytes really go: a symbolic link is followed, so that a settings
// file kept elsewhere and linked in stays linked.
std::filesystem::path real_target(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return path;
  return std::filesystem::path(resolved);
}

struct ExistingFile {
  mode_t mode;
};

// Overwriting in place needs the file to be open for writing; keep that rule,
// so a file the user made read-only is still refused. Opening does not
// truncate, so the probe changes nothing.
Result<std::optional<ExistingFile>> probe_existing(const std::filesystem::path& target) {
  Descriptor probe(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!probe) {
    if (errno == ENOENT) return std::optional<ExistingFile>{};
    return system_error(errno);
  }
  struct stat info {};
  if (::fstat(probe.get(), &info) != 0) return system_error(errno);
  // Renaming over a device or a socket would replace it; refuse instead.
  if (!S_ISREG(info.st_mode)) return Error{"not a regular file"};
  return std::optional<ExistingFile>{ExistingFile{static_cast<mode_t>(info.st_mode & 07777)}};
}

void sync_folder(const std::filesystem::path& folder) {
  Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The rename has happened either way; a folder that cannot be synced is not
  // worth failing a save that the program already sees in place.
  if (fd) (void)::fsync(fd.get());
}

}  // namespace

Status replace_file_contents(const std::filesystem::path& path, std::string_view text) {
  const std::filesystem::path target = real_target(path);
  auto existing = probe_existing(target);
  if (!existing) return Error{existing.error()};

  const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
  const std::filesystem::path temporary = folder / ("." + target.filename().string() + ".tmp");
  // A leftover from an interrupted save is replaced, never appended to.
  if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) return system_error(errno);

  Descriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (!fd) return system_error(errno);
  auto fail = [&temporary](int error_number) {
    ::unlink(temporary.c_str());
    return Status(system_error(error_number));
  };
  if (existing.value() && ::fchmod(fd.get(), existing.value()->mode) != 0) return fail(errno);
  if (auto written = write_all(fd.get(), text); !written.status) {
    ::unlink(temporary.c_str());
    return written.status;
  }
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (int closed = fd.close(); closed != 0) return fail(closed);
  if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(errno);
  sync_folder(folder);
  return Status::success();
}

}  // namespace vantelo
