#pragma once
// Vantelo's GNOME Shell extension as the shell describes it, and whether the
// app takes its road. Mutter has no layer shell, so in a GNOME Wayland session
// the overlay, the armed pointer and the keys go through the extension when
// it runs, and the app carries on as on any desktop without a layer shell
// when it does not.
#include <optional>
#include <string_view>

#include "core/desktop_session.h"

namespace vantelo {

inline constexpr char kGnomeExtensionUuid[] = "vantelo@vantelo.org";

enum class ExtensionState {
  missing,   // not installed, or the shell does not know it
  disabled,  // installed, not running
  failed,    // installed, but the shell could not run it (an error, or made for another GNOME)
  active,
};

// What org.gnome.Shell.Extensions' GetExtensionInfo says: an empty answer
// means not installed; `enabled` is missing before GNOME 40.
struct ExtensionInfo {
  bool installed = false;
  std::optional<bool> enabled;
  std::optional<double> state;
};

ExtensionState extension_state(const ExtensionInfo& info);

// "missing", "disabled", "error" or "active", for logs and pages.
const char* extension_state_name(ExtensionState state);

// Whether XDG_CURRENT_DESKTOP, a list joined by ':' ("ubuntu:GNOME"), names
// GNOME (letter case ignored).
bool names_gnome(std::string_view xdg_current_desktop);

// Whether the shell is worth asking about the extension at all: a Wayland
// session on GNOME. Under X11 the X overlay already takes no input anywhere.
bool is_gnome_wayland(DesktopSession session, std::string_view xdg_current_desktop);

}  // namespace vantelo
