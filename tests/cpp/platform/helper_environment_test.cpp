// What of this process's environment reaches the layer helper.
#include "platform/helper_environment.h"

#include <gtest/gtest.h>

namespace vantelo::platform {
namespace {

TEST(HelperEnvironment, PassesWhatAWaylandClientNeedsAndNothingOfThisEngine) {
  const struct {
    const char* name;
    bool passes;
  } cases[] = {
      {"WAYLAND_DISPLAY", true},
      {"XDG_RUNTIME_DIR", true},
      {"XDG_CONFIG_HOME", true},
      {"XDG_SESSION_TYPE", true},
      {"HOME", true},
      {"PATH", true},
      {"LANG", true},
      {"LC_ALL", true},
      {"LC_NUMERIC", true},
      {"DBUS_SESSION_BUS_ADDRESS", true},
      {"XCURSOR_THEME", true},
      {"VANTELO_LAYER_FAKE_LOG", true},
      {"QTWEBENGINE_DISABLE_SANDBOX", false},  // the helper has no web engine
      {"QTWEBENGINE_REMOTE_DEBUGGING", false},
      {"QTWEBENGINE_CHROMIUM_FLAGS", false},
      {"QTWEBENGINE_DICTIONARIES_PATH", false},
      {"QT_QPA_PLATFORM", false},  // set, not passed
      {"QT_PLUGIN_PATH", false},   // Qt 6's plugins would break a Qt 5 program
      {"WAYLAND_SOCKET", false},   // names a descriptor the helper does not get
      {"DISPLAY", false},
      {"CHROME_DESKTOP", false},
      {"LD_PRELOAD", false},
      {"XDG_", false},
      {"LC_", false},
      {"xdg_runtime_dir", false},
      {"HOMEX", false},
  };
  for (const auto& c : cases) EXPECT_EQ(passes_to_helper(c.name), c.passes) << c.name;
}

TEST(HelperEnvironment, KeepsTheValuesAndSetsTheWaylandPlatform) {
  const Environment parent = {
      {"QT_QPA_PLATFORM", "xcb"},
      {"WAYLAND_DISPLAY", "wayland-1"},
      {"QTWEBENGINE_REMOTE_DEBUGGING", "9222"},
      {"LC_TIME", "de_DE.UTF-8"},
  };
  EXPECT_EQ(helper_environment(parent), (Environment{
                                            {"WAYLAND_DISPLAY", "wayland-1"},
                                            {"LC_TIME", "de_DE.UTF-8"},
                                            {"QT_QPA_PLATFORM", "wayland"},
                                        }));
}

}  // namespace
}  // namespace vantelo::platform
