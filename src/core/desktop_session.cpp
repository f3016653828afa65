/*
 * Decides between a Wayland and an X11 session from WAYLAND_DISPLAY and XDG_SESSION_TYPE. The
 * decision is a pure function of a SessionEnvironment, so current_desktop_session only has to read
 * the two variables.
 */
#include "core/desktop_session.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace vantelo {
namespace {

std::optional<std::string> environment_value(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

bool equals_ignoring_case(const std::string& text, std::string_view expected) {
  // Only the text side is lowered, so `expected` must already be lower case; the lengths must
  // match too, so "Wayland" matches but "waylandx" does not.
  return std::equal(text.begin(), text.end(), expected.begin(), expected.end(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

}  // namespace

DesktopSession detect_desktop_session(const SessionEnvironment& environment) {
  if (environment.wayland_display && !environment.wayland_display->empty()) return DesktopSession::wayland;
  if (environment.xdg_session_type && equals_ignoring_case(*environment.xdg_session_type, "wayland"))
    return DesktopSession::wayland;
  return DesktopSession::x11;
}

DesktopSession current_desktop_session() {
  return detect_desktop_session({environment_value("WAYLAND_DISPLAY"), environment_value("XDG_SESSION_TYPE")});
}

const char* session_name(DesktopSession session) { return session == DesktopSession::wayland ? "wayland" : "x11"; }

}  // namespace vantelo
