#pragma once
// One thread that waits on a descriptor until told to stop: the shape of the
// window trackers' watchers.
#include <atomic>
#include <functional>
#include <thread>

namespace vantelo::platform {

class WatchThread {
 public:
  WatchThread() = default;
  ~WatchThread() { stop(); }
  WatchThread(const WatchThread&) = delete;
  WatchThread& operator=(const WatchThread&) = delete;

  // Runs `body` on a new thread; it is handed the descriptor that becomes
  // readable when stop() is called. False when the descriptor cannot be made.
  bool start(std::function<void(int wake_fd)> body);
  // Wakes the thread and waits for it; harmless when none runs.
  void stop();

 private:
  std::thread thread_;
  int wake_fd_ = -1;
};

enum class Wait { readable, timed_out, stopped };

// Waits until `fd` or `wake_fd` is readable, or `timeout_ms` passed (-1: no
// limit). A failing wait counts as stopped, which ends the watcher.
Wait wait_readable(int fd, int wake_fd, int timeout_ms = -1);

}  // namespace vantelo::platform
