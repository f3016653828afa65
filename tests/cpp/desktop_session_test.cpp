/*
 * Checks detect_desktop_session, which picks wayland when WAYLAND_DISPLAY is set and non-empty, or
 * when XDG_SESSION_TYPE equals "wayland" in any letter case. Otherwise it picks x11.
 * current_desktop_session applies the same rule to this process's own environment.
 */
#include "core/desktop_session.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace vantelo {
namespace {

TEST(DesktopSession, WaylandWhenEitherVariableSaysSo) {
  struct Case {
    std::optional<std::string> wayland_display;
    std::optional<std::string> session_type;
    DesktopSession expected;
  };
  // A non-empty display name outranks the session type. An empty one falls through to the session
  // type, which must match the whole word, so "waylandish" is x11.
  const Case cases[] = {
      {std::nullopt, std::nullopt, DesktopSession::x11},
      {"wayland-0", std::nullopt, DesktopSession::wayland},
      {"/run/user/1000/wayland-1", "x11", DesktopSession::wayland},  // a nested compositor in an X session
      {"", std::nullopt, DesktopSession::x11},                       // set but naming no display
      {"", "x11", DesktopSession::x11},
      {std::nullopt, "wayland", DesktopSession::wayland},            // the variable lost, e.g. through sudo
      {std::nullopt, "Wayland", DesktopSession::wayland},
      {std::nullopt, "x11", DesktopSession::x11},
      {std::nullopt, "tty", DesktopSession::x11},
      {std::nullopt, "", DesktopSession::x11},
      {std::nullopt, "waylandish", DesktopSession::x11},
  };
  for (const auto& c : cases) {
    // The failure message spells out both variables, showing "(unset)" for an absent one.
    EXPECT_EQ(detect_desktop_session({c.wayland_display, c.session_type}), c.expected)
        << "WAYLAND_DISPLAY=" << c.wayland_display.value_or("(unset)")
        << " XDG_SESSION_TYPE=" << c.session_type.value_or("(unset)");
  }
}

TEST(DesktopSession, ReadsThisProcesssEnvironment) {
  // With WAYLAND_DISPLAY held unset, only XDG_SESSION_TYPE decides. The inner block ends its own
  // ScopedEnv before the next one sets the same variable.
  testing::ScopedEnv display("WAYLAND_DISPLAY", std::nullopt);
  {
    testing::ScopedEnv type("XDG_SESSION_TYPE", "x11");
    EXPECT_EQ(current_desktop_session(), DesktopSession::x11);
  }
  testing::ScopedEnv type("XDG_SESSION_TYPE", "wayland");
  EXPECT_EQ(current_desktop_session(), DesktopSession::wayland);
  EXPECT_STREQ(session_name(current_desktop_session()), "wayland");
}

}  // namespace
}  // namespace vantelo
