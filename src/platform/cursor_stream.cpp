#include "platform/cursor_stream.h"

#include <system_error>

namespace vantelo::platform {
namespace {

// A source that cannot be made now is tried again about once a second.
constexpr int kRetryPeriods = 60;

void run_sampler(const std::shared_ptr<std::atomic<bool>>& running, const std::shared_ptr<std::atomic<bool>>& finished,
                 const SampleSourceFactory& factory, const SampleHandler& on_sample, std::chrono::milliseconds period) {
  std::unique_ptr<SampleSource> source;
  std::optional<CursorSample> previous;
  int retry_in = 0;
  while (running->load()) {
    if (!source && retry_in-- <= 0) {
      source = factory();
      retry_in = kRetryPeriods;
    }
    if (source) {
      if (auto sample = source->read()) {
        // Checked again so that nothing is handed over once a stop has returned.
        if (sample_changed(previous, *sample) && running->load()) on_sample(*sample);
        previous = *sample;
      }
    }
    std::this_thread::sleep_for(period);
  }
  finished->store(true);
}

}  // namespace

CursorStream::CursorStream(SampleSourceFactory factory, std::chrono::milliseconds period)
    : factory_(std::move(factory)), period_(period) {}

CursorStream::~CursorStream() {
  std::lock_guard lock(mutex_);
  for (auto& sampler : samplers_) sampler.running->store(false);
  for (auto& sampler : samplers_)
    if (sampler.thread.joinable()) sampler.thread.join();
}

Status CursorStream::start(SampleHandler on_sample) {
  std::lock_guard lock(mutex_);
  reap_finished();
  if (!samplers_.empty() && samplers_.back().running->load()) return Status::success();
  Sampler sampler{std::make_shared<std::atomic<bool>>(true), std::make_shared<std::atomic<bool>>(false), {}};
  try {
    sampler.thread =
        std::thread(run_sampler, sampler.running, sampler.finished, factory_, std::move(on_sample), period_);
  } catch (const std::system_error& error) {
    return Error{std::string("cannot start the cursor sampler: ") + error.what()};
  }
  samplers_.push_back(std::move(sampler));
  return Status::success();
}

void CursorStream::stop() {
  std::lock_guard lock(mutex_);
  if (!samplers_.empty()) samplers_.back().running->store(false);
}

void CursorStream::reap_finished() {
  // Joining a thread that has already said it is done never blocks.
  for (auto it = samplers_.begin(); it != samplers_.end();) {
    if (it->finished->load()) {
      it->thread.join();
      it = samplers_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace vantelo::platform
