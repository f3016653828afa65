// The platform of a build without a window system (VANTELO_PLATFORM=dummy):
// the program and its pages run, but there is no pointer to read, no display
// to list and no global shortcut to register. For tests, and for machines
// without the X11 libraries.
#include "platform/platform.h"
#include "platform/window_tracker.h"

namespace vantelo::platform {
namespace {

class DummyPlatform final : public Platform {
 public:
  void apply_overlay_level(std::uintptr_t) override {}

  std::optional<Point> cursor_location() override { return std::nullopt; }
  Modifiers modifiers() override { return {}; }
  ClickCounts clicks() override { return {}; }

  // Starts nothing: with no pointer there is never a reading to hand over.
  Status start_cursor_stream(SampleHandler) override { return Status::success(); }
  void stop_cursor_stream() override {}

  std::optional<Shortcut> parse_shortcut(std::string_view text) const override {
    return platform::parse_shortcut(text);
  }
  Status register_shortcut(const Shortcut& shortcut) override {
    return Error{"cannot register " + shortcut_text(shortcut) + ": this build has no global shortcuts"};
  }
  Status unregister_shortcuts() override { return Status::success(); }
  void install_shortcut_handler(ShortcutHandler) override {}

  std::optional<std::vector<DisplayInfo>> displays() override { return std::nullopt; }
  std::optional<Point> screen_origin() override { return std::nullopt; }
};

}  // namespace

std::unique_ptr<Platform> create_platform(DesktopSession) { return std::make_unique<DummyPlatform>(); }

}  // namespace vantelo::platform

namespace vantelo::platform {

std::unique_ptr<WindowTracker> create_window_tracker(DesktopSession, OriginSource) { return null_window_tracker(); }

}  // namespace vantelo::platform
