#pragma once
// What the two overlay bench programs share: the overlay window's kind, the
// scripted load on a 60 Hz tick of the monotonic clock, and the driver's
// commands on standard input.
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <functional>
#include <vector>

#include "scenario.h"

class QWidget;

namespace vantelo::bench {

// Milliseconds of the monotonic clock.
double monotonic_ms();

// A frameless, translucent, click-through window that stays on top and
// covers the primary screen, like the app's overlay.
void make_overlay_window(QWidget& window);

// Hands the load's events to `deliver` on every 60 Hz tick, from start().
class LoadDriver : public QObject {
 public:
  using Deliver = std::function<void(const std::vector<MarkEvent>& events, double now)>;
  LoadDriver(Load load, Deliver deliver);
  void start();

 private:
  void tick();

  Load load_;
  Deliver deliver_;
  QTimer timer_;
  double start_ = 0;
  double last_ = -1;
  long ticks_ = 0;
};

// One line "count" on standard input asks for the frames painted so far; the
// end of input ends the program.
class StdinCommands : public QObject {
 public:
  explicit StdinCommands(std::function<void()> on_count);

 private:
  QSocketNotifier notifier_;
  std::function<void()> on_count_;
};

}  // namespace vantelo::bench
