#include "platform/helper_environment.h"

#include <algorithm>
#include <array>

namespace vantelo::platform {
namespace {

constexpr std::array<std::string_view, 11> kNames = {
    "WAYLAND_DISPLAY", "HOME", "USER", "LOGNAME", "PATH", "LANG", "LANGUAGE", "TZ", "TMPDIR",
    // Qt's accessibility and the desktop's portals are reached through it.
    "DBUS_SESSION_BUS_ADDRESS",
    // An operator's choice of Qt's log categories, for both programs.
    "QT_LOGGING_RULES"};

// The session's folders and desktop (XDG_RUNTIME_DIR and the rest), the
// locale's parts, the cursor theme and size the pointer surface shows, and
// every variable meant for the helper itself (the stand-in helper's settings
// in the tests among them).
constexpr std::array<std::string_view, 4> kPrefixes = {"XDG_", "LC_", "XCURSOR_", "VANTELO_LAYER_"};

}  // namespace

bool passes_to_helper(std::string_view name) {
  if (std::find(kNames.begin(), kNames.end(), name) != kNames.end()) return true;
  return std::any_of(kPrefixes.begin(), kPrefixes.end(), [name](std::string_view prefix) {
    return name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix;
  });
}

Environment helper_environment(const Environment& parent) {
  Environment passed;
  for (const auto& entry : parent)
    if (passes_to_helper(entry.first)) passed.push_back(entry);
  // A parent on X11 (XWayland) may have been told xcb; the helper is Wayland's.
  passed.emplace_back("QT_QPA_PLATFORM", "wayland");
  return passed;
}

}  // namespace vantelo::platform
