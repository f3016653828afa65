#include "platform/child_process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vantelo::platform {
namespace {

// Marks every descriptor from 3 up close-on-exec rather than closing it, so
// that the launcher's own report pipe (already close-on-exec) still tells a
// failed exec, and the standard streams, which dup2 leaves inheritable, stay.
void close_on_exec_from_3() noexcept {
  if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  // Kernels before 5.11: one call per possible descriptor.
  rlimit limit{};
  const int last =
      ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < (1U << 20) ? int(limit.rlim_cur) : (1 << 20);
  for (int fd = 3; fd < last; ++fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

}  // namespace

void prepare_helper_child(int parent) noexcept {
  // A process group of its own: Ctrl+C in a terminal is for this process,
  // which then stops the helper in order, not for both at once.
  ::setpgid(0, 0);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The parent may have died before the line above, and no signal comes then.
  if (::getppid() != parent) ::_exit(1);
  close_on_exec_from_3();
}

}  // namespace vantelo::platform
