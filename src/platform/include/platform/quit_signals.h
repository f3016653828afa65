#pragma once
// SIGTERM and SIGINT turned into bytes on a pipe that the event loop reads,
// so that a request to end (a service manager stopping the session, Ctrl+C)
// ends the process in order, as closing its window does: the handler only
// writes the signal's number, which is all a signal handler may safely do.
#include <optional>

#include "core/result.h"

namespace vantelo::platform {

// Installs the handlers once; the read end of the pipe (non-blocking,
// close-on-exec) for the event loop to watch.
Result<int> watch_quit_signals();
// The next signal waiting on `fd`, or nothing when none is.
std::optional<int> take_quit_signal(int fd);
// "SIGTERM", "SIGINT", or "another signal".
const char* quit_signal_name(int signal);

}  // namespace vantelo::platform
