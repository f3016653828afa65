// The app's native overlay window under a scripted load, for
// bench/overlay/run.js: the window the program shows, fed the marks as the
// drawing commands feed it, over the whole primary screen.
//
//   native-overlay-bench idle|wisp|pulses|notes
// Prints "ready" once shown and the load runs; answers each "count" line on
// standard input with "count FRAMES PIXELS" (paints so far and the pixels
// they covered); ends with its input.
#include <QApplication>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QScreen>
#include <cstdio>

#include "bench_window.h"
#include "shell/overlay_window.h"

namespace {

using Mark = vantelo::MarkSink::Mark;

// Counts the window's paints and the pixels they covered, as they arrive.
class PaintCounter : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      frames++;
      for (const QRect& r : static_cast<QPaintEvent*>(event)->region()) pixels += double(r.width()) * r.height();
    }
    return false;
  }
  long frames = 0;
  double pixels = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const auto load = vantelo::bench::parse_load(argc > 1 ? argv[1] : "");
  if (!load) {
    std::fprintf(stderr, "usage: native-overlay-bench idle|wisp|pulses|notes\n");
    return 2;
  }
  vantelo::shell::OverlayWindow window;
  if (auto created = vantelo::shell::create_native_overlay(window); !created) {
    std::fprintf(stderr, "native-overlay-bench: %s\n", created.error().c_str());
    return 1;
  }
  window.setGeometry(QGuiApplication::primaryScreen()->geometry());
  PaintCounter counter;
  window.installEventFilter(&counter);
  window.show();

  vantelo::bench::LoadDriver driver(*load, [&window](const auto& events, double) {
    for (const auto& event : events)
      window.mark(event.name == "wisp" ? Mark::wisp : event.name == "pulse" ? Mark::pulse : Mark::text, event.payload);
  });
  vantelo::bench::StdinCommands commands([&counter] {
    std::printf("count %ld %.0f\n", counter.frames, counter.pixels);
    std::fflush(stdout);
  });
  QTimer::singleShot(0, &window, [&driver] {
    driver.start();
    std::printf("ready\n");
    std::fflush(stdout);
  });
  return QApplication::exec();
}
