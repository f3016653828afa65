// The listening thread against a private Xvfb that the test can freeze and
// kill: once the thread has lost its connection, calls must fail at once with
// a reason instead of waiting for a thread that no longer runs jobs.
// GoogleTest first: the X headers define macros (Bool, None) that its names use.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include "platform/linux/x11_input_thread.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace vantelo::platform::x11 {
namespace {

using namespace std::chrono_literals;

// Xvfb on a display number it picks itself, with DISPLAY pointing at it.
class PrivateXServer {
 public:
  PrivateXServer() {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      const std::string fd = std::to_string(ready[1]);
      std::freopen("/dev/null", "w", stderr);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "640x480x24",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(ready[1]);
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    pollfd wait{ready[0], POLLIN, 0};
    char c = 0;
    while (::poll(&wait, 1, 30000) == 1 && ::read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(ready[0]);
    if (number.empty()) return;
    display_ = ":" + number;
    const char* old = std::getenv("DISPLAY");
    if (old) old_display_ = old;
    ::setenv("DISPLAY", display_.c_str(), 1);
  }
  ~PrivateXServer() {
    if (old_display_)
      ::setenv("DISPLAY", old_display_->c_str(), 1);
    else
      ::unsetenv("DISPLAY");
    kill(SIGKILL);
  }
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  bool running() const { return !display_.empty(); }
  void freeze() { ::kill(pid_, SIGSTOP); }
  // Kills the server and waits until it is gone, its sockets with it.
  void kill(int signal) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    if (display_.empty()) return;
    const std::string number = display_.substr(1);
    std::error_code ignored;
    std::filesystem::remove("/tmp/.X" + number + "-lock", ignored);
    std::filesystem::remove("/tmp/.X11-unix/X" + number, ignored);
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
  std::optional<std::string> old_display_;
};

// Starts a call on a thread of its own. A call that is still waiting after the
// deadline is the hang under test: it is reported and the binary ends, since
// nothing could join the stuck thread.
class Pending {
 public:
  template <class Call>
  explicit Pending(Call call) {
    auto task = std::make_shared<std::packaged_task<Status()>>(std::move(call));
    result_ = task->get_future();
    std::thread([task] { (*task)(); }).detach();
  }
  Status get(const char* what) {
    if (result_.wait_for(30s) != std::future_status::ready) {
      std::fprintf(stderr, "%s still waits after 30 s: the call hangs\n", what);
      std::_Exit(1);
    }
    return result_.get();
  }

 private:
  std::future<Status> result_;
};

const Shortcut kAltShiftA{kAlt | kShift, "A"};
const Shortcut kAltShiftB{kAlt | kShift, "B"};

bool starts_with(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

TEST(X11InputThread, CallsAfterTheConnectionBrokeFailAtOnce) {
  PrivateXServer server;
  ASSERT_TRUE(server.running()) << "cannot start Xvfb";
  InputThread input;
  ASSERT_TRUE(Pending([&] { return input.grab(kAltShiftA); }).get("a grab").ok());

  server.kill(SIGKILL);
  // Whether the thread noticed before this call or while running it, the call fails.
  auto first = Pending([&] { return input.grab(kAltShiftB); }).get("a grab after the server died");
  ASSERT_FALSE(first.ok());
  EXPECT_TRUE(starts_with(first.error(), "cannot register Alt+Shift+B: ")) << first.error();

  // By now the thread has left its loop: nothing reaches it any more.
  auto released = Pending([&] { return input.ungrab_all(); }).get("an ungrab");
  ASSERT_FALSE(released.ok());
  EXPECT_EQ(released.error(), "the key listener has stopped");
  auto again = Pending([&] { return input.grab(kAltShiftA); }).get("another grab");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "cannot register Alt+Shift+A: the key listener has stopped");
}

// A frozen server holds the call in the middle of its requests; killing it
// then must end that call with an error too, not leave it waiting.
TEST(X11InputThread, ACallInFlightWhenTheConnectionBreaksFails) {
  PrivateXServer server;
  ASSERT_TRUE(server.running()) << "cannot start Xvfb";
  InputThread input;
  ASSERT_TRUE(Pending([&] { return input.grab(kAltShiftA); }).get("a grab").ok());

  server.freeze();
  Pending in_flight([&] { return input.ungrab_all(); });
  server.kill(SIGKILL);
  auto answer = in_flight.get("an ungrab in flight");
  ASSERT_FALSE(answer.ok());
  EXPECT_TRUE(answer.error() == "the key listener has stopped" ||
              answer.error() == "the connection to the X server broke")
      << answer.error();
  auto after = Pending([&] { return input.grab(kAltShiftB); }).get("a grab after");
  ASSERT_FALSE(after.ok());
  EXPECT_EQ(after.error(), "cannot register Alt+Shift+B: the key listener has stopped");
}

}  // namespace
}  // namespace vantelo::platform::x11
