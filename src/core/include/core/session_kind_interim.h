#pragma once
// Interim: whether this process runs in a Wayland session, from the
// environment it was started with. Stands in until the session-detection
// module of the Wayland work lands, which replaces it.
#include <string_view>

namespace vantelo {

// `wayland_display` and `session_type` are $WAYLAND_DISPLAY and
// $XDG_SESSION_TYPE, null when unset. A Wayland compositor's socket in the
// environment settles it; else the session manager's word.
bool is_wayland_session(const char* wayland_display, const char* session_type);

}  // namespace vantelo
