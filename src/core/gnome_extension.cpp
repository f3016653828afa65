/*
 * Reduces the shell's answer about the extension to one of four states, and tells from
 * XDG_CURRENT_DESKTOP whether the session is GNOME on Wayland. The state checks run in order, so
 * missing beats failed, and failed beats the disabled flag.
 */
#include "core/gnome_extension.h"

#include <algorithm>
#include <cctype>

namespace vantelo {
namespace {

// GNOME Shell's ExtensionState numbers (misc/extensionUtils.js; ENABLED is
// called ACTIVE from GNOME 45 on, with the same number).
constexpr double kActive = 1;
constexpr double kError = 3;
constexpr double kOutOfDate = 4;
constexpr double kUninstalled = 99;

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

ExtensionState extension_state(const ExtensionInfo& info) {
  if (!info.installed || info.state == kUninstalled) return ExtensionState::missing;
  if (info.state == kError || info.state == kOutOfDate) return ExtensionState::failed;
  // Compares against false, so an enabled value that is absent, as before GNOME 40, is not read as
  // disabled, and the state number decides.
  if (info.enabled == false) return ExtensionState::disabled;
  // Initialised, disabling, enabling and downloading all mean "not running now".
  return info.state == kActive ? ExtensionState::active : ExtensionState::disabled;
}

const char* extension_state_name(ExtensionState state) {
  switch (state) {
    case ExtensionState::missing: return "missing";
    case ExtensionState::disabled: return "disabled";
    case ExtensionState::failed: return "error";
    case ExtensionState::active: return "active";
  }
  // Not reached for the four listed states; it gives a value outside them a name.
  return "missing";
}

bool names_gnome(std::string_view xdg_current_desktop) {
  while (true) {
    const auto colon = xdg_current_desktop.find(':');
    // Each ':'-separated entry is compared whole: "ubuntu:GNOME" matches on its second entry, but
    // "GNOME-Flashback" does not.
    if (equals_ignoring_case(xdg_current_desktop.substr(0, colon), "GNOME")) return true;
    if (colon == std::string_view::npos) return false;
    xdg_current_desktop.remove_prefix(colon + 1);
  }
}

bool is_gnome_wayland(DesktopSession session, std::string_view xdg_current_desktop) {
  return session == DesktopSession::wayland && names_gnome(xdg_current_desktop);
}

}  // namespace vantelo
