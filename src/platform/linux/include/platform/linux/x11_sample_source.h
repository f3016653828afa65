#pragma once
// The cursor sampler's readings on X11, over a connection of the sampler's own.
//
// A query of the server is a round trip, and 60 of them a second cost more
// than the sampler may (most of a percent of a core). The connection
// therefore listens to XInput raw events, which the server sends for every
// motion, key and button of any device: a period without one, and without a
// change of the click counters, reuses the last reading. A full query still
// runs twice a second, for the changes no device reports (a pointer
// warped by a program, monitors rearranged). The same events wake the
// sampler: a move is read when it happens rather than at the period's next
// beat, and a still pointer is read only as often as that full query.
#include "platform/linux/xlib.h"

#include <memory>

#include "platform/cursor_stream.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_input_thread.h"

namespace vantelo::platform::x11 {

class SampleSourceX11 final : public SampleSource {
 public:
  // Null when the X server cannot be reached. Without `counters` the click
  // counts stay 0. With `needs_window` (XWayland) a pointer over no X window
  // cannot be read: its position would be stale.
  static std::unique_ptr<SampleSource> open(std::shared_ptr<const ClickCounters> counters, bool needs_window = false);

  ~SampleSourceX11() override;
  SampleSourceX11(const SampleSourceX11&) = delete;
  SampleSourceX11& operator=(const SampleSourceX11&) = delete;

  std::optional<CursorSample> read() override;
  bool wait_for_input(std::chrono::steady_clock::duration timeout) override;
  std::chrono::steady_clock::duration still_period() const override;
  void interrupt() override;

 private:
  SampleSourceX11(DisplayHandle display, std::shared_ptr<const ClickCounters> counters, bool needs_window);
  // Whether any raw input event arrived since the last call; never blocks.
  bool input_arrived();

  DisplayHandle display_;
  int pointer_;
  bool listening_ = false;
  std::shared_ptr<const ClickCounters> counters_;
  Point origin_;
  bool needs_window_;
  std::optional<CursorSample> last_;
  bool unreadable_ = false;  // the last query found the pointer over no X window
  std::chrono::steady_clock::time_point origin_due_at_{};
  std::chrono::steady_clock::time_point query_due_at_{};
  int wake_fd_;  // an eventfd; readable once interrupted
};

}  // namespace vantelo::platform::x11
