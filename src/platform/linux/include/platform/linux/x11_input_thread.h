#pragma once
// The platform layer's listening thread: a connection of its own that counts
// left and right presses from XInput raw events and holds the key grabs of the
// global shortcuts, reporting their presses and releases.

#include "platform/linux/xlib.h"

#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/result.h"
#include "platform/input_state.h"
#include "platform/linux/x11_connection.h"
#include "platform/platform.h"

namespace vantelo::platform::x11 {

// Press counters shared with samplers; they outlive whichever holder ends last.
struct ClickCounters {
  std::atomic<std::uint32_t> left{0};
  std::atomic<std::uint32_t> right{0};
  ClickCounts read() const { return {left.load(), right.load()}; }
};

class InputThread {
 public:
  InputThread();
  // Releases the grabs and joins the thread.
  ~InputThread();
  InputThread(const InputThread&) = delete;
  InputThread& operator=(const InputThread&) = delete;

  std::shared_ptr<const ClickCounters> counters() const { return counters_; }

  // Grabs the combination on the root window under every NumLock and
  // CapsLock state; on any failure nothing of it stays grabbed. Both fail at
  // once, and never wait, once the listening thread has stopped.
  Status grab(const Shortcut& shortcut);
  Status ungrab_all();
  void set_handler(ShortcutHandler handler);

 private:
  struct Grab {
    Shortcut shortcut;
    KeyCode keycode;
    unsigned modifiers;
    // The modifier sets grabbed, NumLock and CapsLock variants included. Kept,
    // not recomputed, because the keyboard map may move NumLock in between.
    std::vector<unsigned> grabbed;
  };

  void run();
  void drain_events();
  void on_key(const XKeyEvent& event, bool pressed);
  Status grab_now(const Shortcut& shortcut);
  void ungrab_now(const Grab& grab);
  // Runs `job` on the listening thread, which alone uses the connection, and
  // waits for it; fails without running it when the thread has stopped or
  // stops before getting to it.
  Status call(std::function<void()> job);
  void wake();

  DisplayHandle display_;
  int xinput_opcode_ = -1;
  int wake_fd_ = -1;
  std::atomic<bool> stopping_{false};
  std::shared_ptr<ClickCounters> counters_ = std::make_shared<ClickCounters>();

  std::mutex jobs_mutex_;
  std::deque<std::packaged_task<void()>> jobs_;
  // True from start until the thread leaves its loop; guarded by jobs_mutex_.
  bool listening_ = false;

  std::mutex handler_mutex_;
  ShortcutHandler handler_;

  // Listening thread only.
  std::vector<Grab> grabs_;
  // Shortcuts whose key is down, to report one press per press and to match
  // the release by its key alone.
  std::vector<std::pair<KeyCode, Shortcut>> held_;

  std::thread thread_;
};

}  // namespace vantelo::platform::x11
