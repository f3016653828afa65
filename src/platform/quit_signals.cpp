/*
 * Turns SIGTERM and SIGINT into single bytes on a non-blocking pipe, so that a poll loop can wait
 * on the read end and take each signal's number outside the handler.
 */
#include "platform/quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/file_io.h"

namespace vantelo::platform {
namespace {

// Set before any handler is installed, so a handler never writes to -1.
int write_end = -1;

extern "C" void on_quit_signal(int signal) {
  // write may change errno. The handler restores it so the interrupted code keeps its own value.
  const int saved = errno;
  const char number = char(signal);
  // A full pipe already holds a request to end; this one adds nothing.
  [[maybe_unused]] const auto written = ::write(write_end, &number, 1);
  errno = saved;
}

}  // namespace

Result<int> watch_quit_signals() {
  // Set only once both handlers are in place. Every later call returns the same descriptor.
  static int read_end = -1;
  if (read_end >= 0) return read_end;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
    return error_with_context("cannot watch for SIGTERM", system_error_text(errno));
  write_end = ends[1];
  struct sigaction action {};
  action.sa_handler = on_quit_signal;
  ::sigemptyset(&action.sa_mask);
  // SA_RESTART resumes interrupted system calls instead of making them fail with EINTR.
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT}) {
    if (::sigaction(signal, &action, nullptr) != 0)
      return error_with_context(std::string("cannot handle ") + quit_signal_name(signal), system_error_text(errno));
  }
  read_end = ends[0];
  return read_end;
}

std::optional<int> take_quit_signal(int fd) {
  char number = 0;
  // The read end is non-blocking, so an empty pipe gives nullopt at once. Each call takes one
  // signal.
  if (::read(fd, &number, 1) != 1) return std::nullopt;
  return int(number);
}

const char* quit_signal_name(int signal) {
  switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    default: return "another signal";
  }
}

}  // namespace vantelo::platform
