#pragma once
// The cursor sampler's readings on X11, over a connection of the sampler's own.
#include <memory>

#include "platform/cursor_stream.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_input_thread.h"

namespace vantelo::platform::x11 {

class SampleSourceX11 final : public SampleSource {
 public:
  // Null when the X server cannot be reached.
  static std::unique_ptr<SampleSource> open(std::shared_ptr<const ClickCounters> counters);

  std::optional<CursorSample> read() override;

 private:
  SampleSourceX11(DisplayHandle display, std::shared_ptr<const ClickCounters> counters);

  DisplayHandle display_;
  int pointer_;
  std::shared_ptr<const ClickCounters> counters_;
  Point origin_;
  int readings_until_refresh_ = 0;
};

}  // namespace vantelo::platform::x11
