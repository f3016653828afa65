#pragma once
// The window tracker of an X11 session with an EWMH window manager.
#include <memory>

#include "platform/window_tracker.h"

namespace vantelo::platform::x11 {

std::unique_ptr<WindowTracker> create_x11_window_tracker();

}  // namespace vantelo::platform::x11
