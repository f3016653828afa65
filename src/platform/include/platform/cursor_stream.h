#pragma once
// The cursor stream: a sampler thread that reads the input state every period
// and hands the reading on whenever it changed; a source that hears of input
// has it read sooner (platform/sample_pacer.h). Independent of the window
// system, which only supplies the readings, and of the pages, which the
// commands layer tells.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/result.h"
#include "platform/input_state.h"

namespace vantelo::platform {

// Reads the input state for one sampler thread, which alone uses it.
class SampleSource {
 public:
  virtual ~SampleSource() = default;
  // Nothing when the state cannot be read this time.
  virtual std::optional<CursorSample> read() = 0;
  // Waits at most `timeout` for the window system to report input, and says
  // whether it did. A source that hears of none just waits.
  virtual bool wait_for_input(std::chrono::steady_clock::duration timeout) {
    std::this_thread::sleep_for(timeout);
    return false;
  }
  // How long the sampler may leave a still pointer unread while it waits for
  // input; zero for no longer than a period. Longer only for a source that
  // hears of every change it reads and whose wait `interrupt` ends.
  virtual std::chrono::steady_clock::duration still_period() const { return {}; }
  // Ends the wait in progress, and every later one, at once. From any thread.
  virtual void interrupt() {}
};

// Makes a source for a new sampler; null when none can be made right now.
using SampleSourceFactory = std::function<std::unique_ptr<SampleSource>()>;

class CursorStream {
 public:
  explicit CursorStream(SampleSourceFactory factory, std::chrono::milliseconds period = std::chrono::milliseconds(16));
  // Stops every sampler and waits for them, so none outlives its handler.
  ~CursorStream();
  CursorStream(const CursorStream&) = delete;
  CursorStream& operator=(const CursorStream&) = delete;

  // Starts a sampler that hands its readings to `on_sample`, unless one is
  // running. Each sampler has a flag of its own, so a stop followed at once by
  // a start never leaves two handing readings over. Fails only when no thread
  // can be made.
  Status start(SampleHandler on_sample);
  // Stops the running sampler; harmless when stopped. Once stop returns, no
  // call of its handler runs or will start, not even for a reading it was
  // taking meanwhile: stop waits for a call in progress. A handler therefore
  // must not wait for the thread that calls stop, nor call start or stop. The
  // sampler's thread ends within one period, or once a reading in progress
  // is done.
  void stop();

 private:
  // What a sampler shares with its thread. The handler is called only with
  // `handing_over` held and `running` set; stop clears `running` holding it.
  struct SamplerState {
    std::mutex handing_over;
    std::atomic<bool> running{true};
    std::atomic<bool> finished{false};
    // The thread's source while it has one, for stop to interrupt its wait.
    std::mutex source_mutex;
    SampleSource* source = nullptr;
  };
  static void interrupt(SamplerState& state);
  struct Sampler {
    std::shared_ptr<SamplerState> state;
    std::thread thread;
  };
  static void run_sampler(const std::shared_ptr<SamplerState>& state, const SampleSourceFactory& factory,
                          const SampleHandler& on_sample, std::chrono::milliseconds period);
  void reap_finished();

  SampleSourceFactory factory_;
  std::chrono::milliseconds period_;
  std::mutex mutex_;
  std::vector<Sampler> samplers_;  // the last one is the current one
};

}  // namespace vantelo::platform
