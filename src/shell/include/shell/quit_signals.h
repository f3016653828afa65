#pragma once
// Ends the app on SIGTERM and SIGINT the way closing the control window does:
// the event loop ends, and everything after it (the layer helper told to
// quit, the pages closed) runs as on any ordinary exit, with status 0.
#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <optional>

namespace vantelo::shell {

// Installs the signal handlers at once, so that a signal during start-up
// waits for the event loop instead of ending the process on the spot. The
// descriptor to watch, or nothing (logged) when they cannot be installed.
std::optional<int> catch_quit_signals();

class QuitOnSignal final : public QObject {
 public:
  // `quit` runs on the UI thread, once per signal (a second Ctrl+C included).
  QuitOnSignal(int watched, std::function<void()> quit);

 private:
  void take();

  int watched_;
  std::function<void()> quit_;
  QSocketNotifier notifier_;
};

}  // namespace vantelo::shell
