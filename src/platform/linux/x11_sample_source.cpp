#include "platform/linux/x11_sample_source.h"

#include "platform/displays.h"
#include "platform/linux/x11_pointer.h"

namespace vantelo::platform::x11 {
namespace {

// The primary display's corner is looked up about once a second rather than
// on every reading: it moves only when the monitors are rearranged.
constexpr int kReadingsPerOriginRefresh = 60;

}  // namespace

std::unique_ptr<SampleSource> SampleSourceX11::open(std::shared_ptr<const ClickCounters> counters) {
  DisplayHandle display = open_connection();
  if (!display) return nullptr;
  return std::unique_ptr<SampleSource>(new SampleSourceX11(std::move(display), std::move(counters)));
}

SampleSourceX11::SampleSourceX11(DisplayHandle display, std::shared_ptr<const ClickCounters> counters)
    : display_(std::move(display)), pointer_(client_pointer(display_.get())), counters_(std::move(counters)) {}

std::optional<CursorSample> SampleSourceX11::read() {
  if (readings_until_refresh_-- <= 0) {
    origin_ = primary_origin(read_monitors(display_.get()));
    readings_until_refresh_ = kReadingsPerOriginRefresh;
  }
  auto pointer = query_pointer(display_.get(), pointer_);
  if (!pointer) return std::nullopt;
  CursorSample sample;
  sample.position = to_global(pointer->root, origin_);
  sample.modifiers = pointer->modifiers;
  sample.side = pointer->side;
  if (counters_) sample.clicks = counters_->read();
  return sample;
}

}  // namespace vantelo::platform::x11
