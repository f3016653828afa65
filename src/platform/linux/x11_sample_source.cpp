#include "platform/linux/x11_sample_source.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "platform/displays.h"
#include "platform/linux/x11_pointer.h"

namespace vantelo::platform::x11 {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Every five seconds: the primary display's corner moves only when the
// monitors are rearranged.
constexpr milliseconds kOriginLookupEvery{5000};
// Twice a second, for changes that come with no raw event; a still pointer
// is read as rarely.
constexpr milliseconds kForcedQueryEvery{500};

bool listen_to_raw_input(Display* display) {
  if (xinput_opcode(display) < 0) return false;
  unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
  for (int type : {XI_RawMotion, XI_RawKeyPress, XI_RawKeyRelease, XI_RawButtonPress, XI_RawButtonRelease})
    XISetMask(mask, type);
  XIEventMask events{XIAllMasterDevices, int(sizeof mask), mask};
  XISelectEvents(display, DefaultRootWindow(display), &events, 1);
  XSync(display, False);
  return true;
}

}  // namespace

std::unique_ptr<SampleSource> SampleSourceX11::open(std::shared_ptr<const ClickCounters> counters, bool needs_window) {
  DisplayHandle display = open_connection();
  if (!display) return nullptr;
  return std::unique_ptr<SampleSource>(new SampleSourceX11(std::move(display), std::move(counters), needs_window));
}

SampleSourceX11::SampleSourceX11(DisplayHandle display, std::shared_ptr<const ClickCounters> counters,
                                 bool needs_window)
    : display_(std::move(display)),
      pointer_(client_pointer(display_.get())),
      listening_(listen_to_raw_input(display_.get())),
      counters_(std::move(counters)),
      needs_window_(needs_window),
      wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

SampleSourceX11::~SampleSourceX11() {
  if (wake_fd_ >= 0) close(wake_fd_);
}

Clock::duration SampleSourceX11::still_period() const {
  return listening_ && wake_fd_ >= 0 ? kForcedQueryEvery : Clock::duration{};
}

void SampleSourceX11::interrupt() {
  const std::uint64_t one = 1;
  if (wake_fd_ >= 0) (void)!write(wake_fd_, &one, sizeof one);
}

bool SampleSourceX11::input_arrived() {
  Display* display = display_.get();
  bool arrived = false;
  // One read of what the socket holds, without asking the server anything.
  // Counting again after each event would try the socket once more per event
  // and once at the end, each try a system call that finds nothing, 60 times
  // a second; what comes in meanwhile wakes the next wait at once.
  for (int queued = XEventsQueued(display, QueuedAfterReading); queued > 0; --queued) {
    XEvent event;
    XNextEvent(display, &event);
    arrived = arrived || event.type == GenericEvent;
  }
  return arrived;
}

bool SampleSourceX11::wait_for_input(Clock::duration timeout) {
  Display* display = display_.get();
  if (!listening_) return SampleSource::wait_for_input(timeout);
  // Events a query's round trip already took off the socket wait in Xlib's queue.
  if (XEventsQueued(display, QueuedAlready) > 0) return true;
  using namespace std::chrono;
  const auto whole_s = duration_cast<seconds>(timeout);
  const timespec limit{whole_s.count(), long(duration_cast<nanoseconds>(timeout - whole_s).count())};
  pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  // The wake descriptor is never read: once interrupted, every wait ends at once.
  if (ppoll(fds, wake_fd_ >= 0 ? 2 : 1, &limit, nullptr) <= 0 || fds[1].revents != 0) return false;
  // Only raw input events are asked for on this connection, so anything to
  // read is input. A broken connection is none, or the sampler would spin.
  return fds[0].revents == POLLIN;
}

std::optional<CursorSample> SampleSourceX11::read() {
  const bool arrived = input_arrived();
  const Clock::time_point now = Clock::now();
  const bool origin_due = now >= origin_due_at_;
  const bool query_due = now >= query_due_at_;
  if (origin_due) {
    origin_ = primary_origin(read_monitors(display_.get(), false));
    origin_due_at_ = now + kOriginLookupEvery;
  }
  if ((!last_ && !unreadable_) || !listening_ || arrived || origin_due || query_due) {
    auto pointer = query_pointer(display_.get(), pointer_);
    if (!pointer) return std::nullopt;
    // Raw events stop while the pointer is over native windows, so the
    // forced query is what notices it coming back.
    unreadable_ = needs_window_ && !pointer->over_window;
    if (unreadable_) {
      last_.reset();
      return std::nullopt;
    }
    CursorSample sample;
    sample.position = to_global(pointer->root, origin_);
    sample.modifiers = pointer->modifiers;
    sample.side = pointer->side;
    last_ = sample;
    query_due_at_ = now + kForcedQueryEvery;
  }
  if (unreadable_ || !last_) return std::nullopt;
  CursorSample sample = *last_;
  if (counters_) sample.clicks = counters_->read();
  return sample;
}

}  // namespace vantelo::platform::x11
