/*
 * A window tracker for desktops that cannot say where windows are. It reports itself unavailable,
 * finds no window and refuses to follow one, so callers can always hold a tracker.
 */
#include "platform/window_tracker.h"

namespace vantelo::platform {
namespace {

class NullWindowTracker final : public WindowTracker {
 public:
  bool available() const override { return false; }
  std::optional<TrackedWindow> window_at(Point) override { return std::nullopt; }
  std::optional<TrackedWindow> window(std::uint64_t) override { return std::nullopt; }
  Status follow(std::uint64_t, WindowReportHandler) override {
    return Error{"follow window: this desktop does not say where windows are"};
  }
  void stop() override {}
};

}  // namespace

std::unique_ptr<WindowTracker> null_window_tracker() { return std::make_unique<NullWindowTracker>(); }

}  // namespace vantelo::platform
