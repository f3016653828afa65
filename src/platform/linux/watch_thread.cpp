/*
 * Runs a worker body on its own thread, handing it an eventfd that signals when to stop. stop()
 * writes to that descriptor, joins the thread, and then closes the descriptor. start() calls
 * stop() first, so starting again ends the previous worker. wait_readable polls a descriptor
 * together with the wake descriptor and reports whichever comes first, or the timeout.
 */
#include "platform/linux/watch_thread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace vantelo::platform {

bool WatchThread::start(std::function<void(int wake_fd)> body) {
  stop();
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) return false;
  thread_ = std::thread([body = std::move(body), fd = wake_fd_] { body(fd); });
  return true;
}

void WatchThread::stop() {
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    (void)!write(wake_fd_, &one, sizeof one);
    thread_.join();
  }
  if (wake_fd_ >= 0) close(wake_fd_);
  wake_fd_ = -1;
}

Wait wait_readable(int fd, int wake_fd, int timeout_ms) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
  for (;;) {
    const int ready = poll(fds, 2, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return Wait::timed_out;
    // The wake descriptor is checked before the watched one, so a stop request wins even when data
    // is also waiting.
    if (ready < 0 || fds[1].revents != 0) return Wait::stopped;
    if (fds[0].revents & (POLLERR | POLLNVAL)) return Wait::stopped;
    return Wait::readable;  // or hung up: the reader meets the end
  }
}

}  // namespace vantelo::platform
