#pragma once
#include "platform/linux/xlib.h"

namespace vantelo::platform::x11 {

// Asks the window manager to keep `window` above other windows, on every
// workspace, out of the taskbar and the pager. An unmapped window carries the
// request in its properties, read when it is managed; a mapped one gets it as
// client messages to the root window, as the window manager then expects.
void apply_overlay_level(Display* display, Window window);

}  // namespace vantelo::platform::x11
