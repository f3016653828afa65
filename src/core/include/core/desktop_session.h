#pragma once
// Which kind of desktop session the program was started in. Vantelo is an X11
// program; in a Wayland session it runs through XWayland, where the X server
// cannot see native windows, so parts of it take another road there.
#include <optional>
#include <string>

namespace vantelo {

enum class DesktopSession { x11, wayland };

// The two environment variables the decision rests on, unset as nullopt.
struct SessionEnvironment {
  std::optional<std::string> wayland_display;    // WAYLAND_DISPLAY
  std::optional<std::string> xdg_session_type;   // XDG_SESSION_TYPE
};

// Wayland when WAYLAND_DISPLAY names a display (an empty value names none) or
// the login manager says the session is "wayland" (letter case ignored, as
// some login managers capitalise it); X11 otherwise.
DesktopSession detect_desktop_session(const SessionEnvironment& environment);

// The session of this process, read from its environment.
DesktopSession current_desktop_session();

// "wayland" or "x11", for logs and pages.
const char* session_name(DesktopSession session);

}  // namespace vantelo
