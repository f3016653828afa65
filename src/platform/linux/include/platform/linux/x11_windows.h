#pragma once
// What an EWMH window manager says of its top-level windows: the stacking
// list, each window's place, frame, title and whether it is shown.
#include "platform/linux/xlib.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/window_follow.h"

namespace vantelo::platform::x11 {

// The managed windows from the bottom of the stack to the top, each with its
// frame in root coordinates; ours (by _NET_WM_PID), docks, desktops and those
// not shown now are not eligible. Empty without an EWMH window manager.
std::vector<StackedWindow> stacked_windows(Display* display);

// The client area of `window` in root coordinates; nothing once it is gone.
std::optional<Box> client_area(Display* display, Window window);

// _NET_WM_NAME, else WM_NAME; empty when it has neither.
std::string window_title(Display* display, Window window);

WindowPresence presence_of(Display* display, Window window);

// The window manager's frame around `window`: its ancestor just below the
// root, or the window itself when it is not reparented; nothing once gone.
std::optional<Window> frame_of(Display* display, Window window);

}  // namespace vantelo::platform::x11
