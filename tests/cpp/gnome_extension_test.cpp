/*
 * Checks extension_state, which turns what the shell reports about the extension (present,
 * enabled, state) into missing, active, disabled or failed. Also checks is_gnome_wayland, which
 * allows asking the shell only on a Wayland session whose XDG_CURRENT_DESKTOP names GNOME.
 */
#include "core/gnome_extension.h"

#include <gtest/gtest.h>

namespace vantelo {
namespace {

TEST(GnomeExtension, StateFromWhatTheShellSays) {
  struct Case {
    const char* what;
    ExtensionInfo info;
    ExtensionState expected;
  };
  // From the table: absence, or certain states, mean missing. An error state means failed even
  // when the extension is switched off. An active state counts only when enabled is not false, and
  // a missing enabled key does not stop it. No state at all means disabled.
  const Case cases[] = {
      {"an empty answer: not installed", {}, ExtensionState::missing},
      {"uninstalled since the shell started", {true, false, 99}, ExtensionState::missing},
      {"running", {true, true, 1}, ExtensionState::active},
      {"running, on a shell without the enabled key", {true, std::nullopt, 1}, ExtensionState::active},
      {"switched off in Extensions", {true, false, 2}, ExtensionState::disabled},
      {"enabled but not started yet", {true, true, 6}, ExtensionState::disabled},
      {"being switched on", {true, true, 8}, ExtensionState::disabled},
      {"no state at all", {true, true, std::nullopt}, ExtensionState::disabled},
      {"threw while enabling", {true, true, 3}, ExtensionState::failed},
      {"made for another GNOME", {true, true, 4}, ExtensionState::failed},
      {"in error even though switched off", {true, false, 3}, ExtensionState::failed},
      // An active state with enabled false is a shell in the middle of turning it off.
      {"said active yet not enabled", {true, false, 1}, ExtensionState::disabled},
  };
  // The label of each case names it when the check fails.
  for (const auto& c : cases) EXPECT_EQ(extension_state(c.info), c.expected) << c.what;
}

TEST(GnomeExtension, OnlyAGnomeWaylandSessionAsksTheShell) {
  struct Case {
    DesktopSession session;
    const char* desktop;
    bool expected;
  };
  // GNOME must be one whole entry of the colon-separated list, in any letter case, so
  // "GNOME-Classic" alone and "X-GNOMEISH" do not count. An X11 session is never asked.
  const Case cases[] = {
      {DesktopSession::wayland, "GNOME", true},          {DesktopSession::wayland, "ubuntu:GNOME", true},
      {DesktopSession::wayland, "gnome", true},          {DesktopSession::wayland, "GNOME-Classic:GNOME", true},
      {DesktopSession::wayland, "GNOME-Classic", false}, {DesktopSession::wayland, "KDE", false},
      {DesktopSession::wayland, "sway", false},          {DesktopSession::wayland, "", false},
      {DesktopSession::wayland, "X-GNOMEISH", false},    {DesktopSession::x11, "GNOME", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_gnome_wayland(c.session, c.desktop), c.expected)
        << session_name(c.session) << " XDG_CURRENT_DESKTOP=" << c.desktop;
}

}  // namespace
}  // namespace vantelo
