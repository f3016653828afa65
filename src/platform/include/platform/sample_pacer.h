#pragma once
// When the cursor sampler reads next. It reads one period after its last
// reading; but a move reported by the window system is read at once when the
// last sample handed over is at least a period old, rather than when the
// period's beat comes round (on average half a period later). Handed-over
// samples stay at least a period apart either way. A source that reports
// every move may also let a still pointer rest: after a reading that changed
// nothing and followed no report, the next comes only after `still_period`
// unless input is reported first. Pure: the caller passes the clock's
// readings in.
#include <algorithm>
#include <chrono>

namespace vantelo::platform {

class SamplePacer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit SamplePacer(Clock::duration period) : SamplePacer(period, period) {}
  SamplePacer(Clock::duration period, Clock::duration still_period)
      : period_(period), still_period_(std::max(period, still_period)) {}

  // A reading taken at `at`: `handed_over` when it changed and went out,
  // `after_input` when the wait before it ended on reported input.
  void read_at(Clock::time_point at, bool handed_over, bool after_input = false) {
    last_read_ = at;
    has_read_ = true;
    still_ = !handed_over && !after_input;
    if (handed_over) {
      last_handed_over_ = at;
      has_handed_over_ = true;
    }
  }

  // The next reading when nothing is reported meanwhile; the first is due at once.
  Clock::time_point next_reading() const {
    if (!has_read_) return Clock::time_point::min();
    return last_read_ + (still_ ? still_period_ : period_);
  }

  // The next reading when the window system reports input at `now`: at once,
  // or when the last sample handed over is a period old, whichever is later.
  // That is never after the beat, which is a period after a later reading.
  Clock::time_point reading_after_input(Clock::time_point now) const {
    return has_handed_over_ ? std::max(now, last_handed_over_ + period_) : now;
  }

 private:
  Clock::duration period_;
  Clock::duration still_period_;
  // Flags rather than optionals: a time is meaningless until its flag is set.
  Clock::time_point last_read_{};
  Clock::time_point last_handed_over_{};
  bool has_read_ = false;
  bool has_handed_over_ = false;
  bool still_ = false;
};

}  // namespace vantelo::platform
