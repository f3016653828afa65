#pragma once
// The cursor stream: a sampler thread that reads the input state every period
// and hands the reading on whenever it changed. Independent of the window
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
  // The running sampler ends within one period; harmless when stopped.
  void stop();

 private:
  struct Sampler {
    std::shared_ptr<std::atomic<bool>> running;
    std::shared_ptr<std::atomic<bool>> finished;
    std::thread thread;
  };
  void reap_finished();

  SampleSourceFactory factory_;
  std::chrono::milliseconds period_;
  std::mutex mutex_;
  std::vector<Sampler> samplers_;  // the last one is the current one
};

}  // namespace vantelo::platform
