/*
 * Implements the bench helpers: a steady-clock reading in milliseconds, overlay-style window
 * setup, a driver that runs a load on a 60 Hz grid anchored at start(), and a stdin reader whose
 * callback fires once per newline.
 */
#include "bench_window.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <chrono>
#include <string>

namespace vantelo::bench {

double monotonic_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void make_overlay_window(QWidget& window) {
  window.setWindowTitle("overlay bench");
  window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                        Qt::WindowTransparentForInput | Qt::BypassWindowManagerHint);
  window.setAttribute(Qt::WA_TranslucentBackground);
  window.setAttribute(Qt::WA_ShowWithoutActivating);
  window.setFocusPolicy(Qt::NoFocus);
  window.setGeometry(QGuiApplication::primaryScreen()->geometry());
}

// The timer is single-shot and re-armed by each tick; the precise type keeps its delay to the
// millisecond.
LoadDriver::LoadDriver(Load load, Deliver deliver) : load_(load), deliver_(std::move(deliver)) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
}

void LoadDriver::start() {
  start_ = monotonic_ms();
  tick();
}

// Ticks are placed on the clock, not after each other, so a late tick does
// not slow the rate down.
void LoadDriver::tick() {
  const double now = monotonic_ms();
  const double t = now - start_;
  const auto events = events_between(load_, last_, t);
  last_ = t;
  if (!events.empty()) deliver_(events, now);
  // An idle load never re-arms, so only the tick from start() runs.
  if (load_ == Load::idle) return;
  // Slot numbers only grow and skip slots already past: a tick running at t = 100 ms gives
  // 100*60/1000 = 6, so the next slot is at least 7, due at start + 116.7 ms, rather than a burst
  // of catch-up ticks.
  ticks_ = std::max(ticks_ + 1, long(t * 60 / 1000) + 1);
  timer_.start(std::max(0, int(std::lround(start_ + ticks_ * 1000.0 / 60 - monotonic_ms()))));
}

StdinCommands::StdinCommands(std::function<void()> on_count)
    : notifier_(STDIN_FILENO, QSocketNotifier::Read), on_count_(std::move(on_count)) {
  connect(&notifier_, &QSocketNotifier::activated, this, [this] {
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // Zero bytes means end of input and a negative count a read error; either stops the notifier
    // and ends the program.
    if (n <= 0) {
      notifier_.setEnabled(false);
      QCoreApplication::quit();
      return;
    }
    // The driver sends whole short lines; each newline is one request.
    for (ssize_t i = 0; i < n; i++)
      if (buffer[i] == '\n') on_count_();
  });
}

}  // namespace vantelo::bench
