#include "platform/cursor_stream.h"

#include <system_error>

#include "platform/sample_pacer.h"

namespace vantelo::platform {
namespace {

// A source that cannot be made now is tried again about once a second.
constexpr int kRetryPeriods = 60;

}  // namespace

CursorStream::CursorStream(SampleSourceFactory factory, std::chrono::milliseconds period)
    : factory_(std::move(factory)), period_(period) {}

CursorStream::~CursorStream() {
  std::lock_guard lock(mutex_);
  for (auto& sampler : samplers_) {
    sampler.state->running.store(false);
    interrupt(*sampler.state);
  }
  for (auto& sampler : samplers_)
    if (sampler.thread.joinable()) sampler.thread.join();
}

void CursorStream::run_sampler(const std::shared_ptr<SamplerState>& state, const SampleSourceFactory& factory,
                               const SampleHandler& on_sample, std::chrono::milliseconds period) {
  using Clock = SamplePacer::Clock;
  std::unique_ptr<SampleSource> source;
  std::optional<CursorSample> previous;
  SamplePacer pacer(period);
  bool after_input = false;
  int retry_in = 0;
  while (state->running.load()) {
    if (!source && retry_in-- <= 0) {
      retry_in = kRetryPeriods;
      if (auto made = factory()) {
        pacer = SamplePacer(period, made->still_period());
        std::lock_guard lock(state->source_mutex);
        source = std::move(made);
        state->source = source.get();
      }
    }
    bool handed_over = false;
    const Clock::time_point read_at = Clock::now();
    if (source) {
      // Read without the lock: a reading may wait for the window system, and
      // stop must not wait for that.
      if (auto sample = source->read()) {
        // A stop that came during the reading has the last word.
        std::lock_guard handing_over(state->handing_over);
        if (!state->running.load()) break;
        handed_over = sample_changed(previous, *sample);
        if (handed_over) on_sample(*sample);
        previous = *sample;
      }
    }
    pacer.read_at(read_at, handed_over, after_input);
    Clock::time_point next = pacer.next_reading();
    // Checked after the source was made known to stop, which interrupts it
    // from then on: a stop cannot fall between this and the wait unseen.
    if (!state->running.load()) break;
    const Clock::time_point now = Clock::now();
    after_input = source && next > now && source->wait_for_input(next - now);
    if (after_input) next = pacer.reading_after_input(Clock::now());
    if (!state->running.load()) break;
    std::this_thread::sleep_until(next);
  }
  {
    std::lock_guard lock(state->source_mutex);
    state->source = nullptr;
  }
  state->finished.store(true);
}

Status CursorStream::start(SampleHandler on_sample) {
  std::lock_guard lock(mutex_);
  reap_finished();
  if (!samplers_.empty() && samplers_.back().state->running.load()) return Status::success();
  Sampler sampler{std::make_shared<SamplerState>(), {}};
  try {
    sampler.thread = std::thread(run_sampler, sampler.state, factory_, std::move(on_sample), period_);
  } catch (const std::system_error& error) {
    return Error{std::string("cannot start the cursor sampler: ") + error.what()};
  }
  samplers_.push_back(std::move(sampler));
  return Status::success();
}

void CursorStream::stop() {
  std::lock_guard lock(mutex_);
  if (samplers_.empty()) return;
  SamplerState& current = *samplers_.back().state;
  // Waits for a handler call in progress; none starts after this.
  {
    std::lock_guard handing_over(current.handing_over);
    current.running.store(false);
  }
  interrupt(current);
}

void CursorStream::interrupt(SamplerState& state) {
  std::lock_guard lock(state.source_mutex);
  if (state.source) state.source->interrupt();
}

void CursorStream::reap_finished() {
  // Joining a thread that has already said it is done never blocks.
  for (auto it = samplers_.begin(); it != samplers_.end();) {
    if (it->state->finished.load()) {
      it->thread.join();
      it = samplers_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace vantelo::platform
