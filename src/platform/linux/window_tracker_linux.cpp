// Which window tracker a Linux desktop gets: the X server's window manager in
// an X11 session; in a Wayland session only a compositor that says where its
// windows are (sway), since XWayland sees only X windows.
#include <cstdlib>

#include "platform/linux/sway_window_tracker.h"
#include "platform/linux/x11_window_tracker.h"

namespace vantelo::platform {

std::unique_ptr<WindowTracker> create_window_tracker(DesktopSession session, OriginSource origin) {
  if (session == DesktopSession::x11) return x11::create_x11_window_tracker();
  const char* sway_socket = std::getenv("SWAYSOCK");
  if (sway_socket && *sway_socket) return sway::create_sway_window_tracker(sway_socket, std::move(origin));
  return null_window_tracker();
}

}  // namespace vantelo::platform
