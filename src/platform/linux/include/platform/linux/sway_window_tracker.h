#pragma once
// The window tracker of a sway session, through its IPC socket.
#include <memory>
#include <string>

#include "platform/window_tracker.h"

namespace vantelo::platform::sway {

std::unique_ptr<WindowTracker> create_sway_window_tracker(std::string socket_path, OriginSource origin);

}  // namespace vantelo::platform::sway
