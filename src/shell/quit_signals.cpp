/*
 * Routes quit signals into the Qt event loop. catch_quit_signals gets a watched descriptor from
 * the platform layer, or warns and returns nothing. QuitOnSignal reads that descriptor whenever it
 * turns readable, logging and calling quit once for each signal it takes.
 */
#include "shell/quit_signals.h"

#include "log/log.h"
#include "platform/quit_signals.h"

namespace vantelo::shell {

std::optional<int> catch_quit_signals() {
  auto watched = platform::watch_quit_signals();
  if (!watched) {
    logging::warn(watched.error() + "; a SIGTERM ends the process without its ordinary exit");
    return std::nullopt;
  }
  return watched.value();
}

QuitOnSignal::QuitOnSignal(int watched, std::function<void()> quit)
    : watched_(watched), quit_(std::move(quit)), notifier_(watched, QSocketNotifier::Read) {
  connect(&notifier_, &QSocketNotifier::activated, this, &QuitOnSignal::take);
}

void QuitOnSignal::take() {
  // Drains every pending signal, since one activation can stand for several.
  while (auto signal = platform::take_quit_signal(watched_)) {
    logging::info(std::string("asked to quit by ") + platform::quit_signal_name(*signal));
    quit_();
  }
}

}  // namespace vantelo::shell
