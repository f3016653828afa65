// The X11 platform: one-shot queries on a connection of the platform's own,
// samplers on connections of their own, shortcuts and click counts on the
// listening thread.
#include <mutex>

#include "platform/cursor_stream.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_input_thread.h"
#include "platform/linux/x11_overlay_level.h"
#include "platform/linux/x11_pointer.h"
#include "platform/linux/x11_sample_source.h"
#include "platform/platform.h"

namespace vantelo::platform {
namespace {

class X11Platform final : public Platform {
 public:
  // input_ is declared before stream_, so its counters exist when this factory is built. Each
  // sampler the factory opens shares the click counts the listening thread fills.
  X11Platform() : stream_([counters = input_.counters()] { return x11::SampleSourceX11::open(counters); }) {}

  void apply_overlay_level(std::uintptr_t native_window) override {
    std::lock_guard lock(mutex_);
    if (Display* display = connection()) x11::apply_overlay_level(display, Window(native_window));
  }

  std::optional<Point> cursor_location() override {
    std::lock_guard lock(mutex_);
    Display* display = connection();
    if (!display) return std::nullopt;
    auto pointer = x11::query_pointer(display, pointer_);
    if (!pointer) return std::nullopt;
    // The monitors are read on every call, so root coordinates are shifted by the current origin
    // of the primary display.
    return to_global(pointer->root, primary_origin(x11::read_monitors(display)));
  }

  Modifiers modifiers() override {
    std::lock_guard lock(mutex_);
    Display* display = connection();
    if (!display) return {};
    auto pointer = x11::query_pointer(display, pointer_);
    return pointer ? pointer->modifiers : Modifiers{};
  }

  // Needs no mutex_: the counters belong to input_ and are incremented atomically by its thread.
  ClickCounts clicks() override { return input_.counters()->read(); }

  Status start_cursor_stream(SampleHandler on_sample) override { return stream_.start(std::move(on_sample)); }
  void stop_cursor_stream() override { stream_.stop(); }

  std::optional<Shortcut> parse_shortcut(std::string_view text) const override {
    return platform::parse_shortcut(text);
  }
  Status register_shortcut(const Shortcut& shortcut) override { return input_.grab(shortcut); }
  Status unregister_shortcuts() override { return input_.ungrab_all(); }
  void install_shortcut_handler(ShortcutHandler handler) override { input_.set_handler(std::move(handler)); }

  std::optional<std::vector<DisplayInfo>> displays() override {
    std::lock_guard lock(mutex_);
    Display* display = connection();
    if (!display) return std::nullopt;
    auto monitors = x11::read_monitors(display);
    // No RandR 1.5 monitors yields nullopt rather than an empty list.
    if (monitors.empty()) return std::nullopt;
    return describe_displays(monitors);
  }

  std::optional<Point> screen_origin() override {
    std::lock_guard lock(mutex_);
    Display* display = connection();
    if (!display) return std::nullopt;
    auto monitors = x11::read_monitors(display);
    if (monitors.empty()) return std::nullopt;
    return primary_origin(monitors);
  }

 private:
  // Opened on first use and kept; callers hold mutex_.
  Display* connection() {
    // A failed open leaves display_ empty, so the next call tries again.
    if (!display_) {
      display_ = x11::open_connection();
      // pointer_ stays -1 when no master pointer is found, and query_pointer then returns nullopt.
      if (display_) pointer_ = x11::client_pointer(display_.get());
    }
    return display_.get();
  }

  // Declared first so that samplers and the listening thread end before it.
  std::mutex mutex_;
  x11::DisplayHandle display_;
  int pointer_ = -1;
  // Destroyed after stream_, which is declared later, and before display_.
  x11::InputThread input_;
  CursorStream stream_;
};

}  // namespace

std::unique_ptr<Platform> create_platform() { return std::make_unique<X11Platform>(); }

}  // namespace vantelo::platform
