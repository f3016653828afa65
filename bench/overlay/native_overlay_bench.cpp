// The native overlay under a scripted load, for bench/overlay/run.js: a
// translucent, click-through window that keeps the scene, asks the frame
// planner what changed and repaints only that, with frames on the monotonic
// clock while something moves and none while nothing does.
//
//   native-overlay-bench idle|wisp|pulses|notes
// Prints "ready" once shown and the load runs; answers each "count" line on
// standard input with "count FRAMES PIXELS" (paints so far and the pixels
// they covered); ends with its input.
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <cmath>
#include <cstdio>

#include "bench_window.h"
#include "overlay/frame_plan.h"
#include "overlay/scene.h"
#include "overlay_paint/scene_painter.h"

namespace {

using vantelo::bench::MarkEvent;
using vantelo::bench::monotonic_ms;
namespace overlay = vantelo::overlay;

constexpr double kRefresh = 1000.0 / 60;

class NativeOverlay final : public QWidget {
 public:
  NativeOverlay() : scene_(overlay::note_text_width()) {
    vantelo::bench::make_overlay_window(*this);
    frame_timer_.setSingleShot(true);
    frame_timer_.setTimerType(Qt::PreciseTimer);
    connect(&frame_timer_, &QTimer::timeout, this, [this] { frame(); });
  }

  void deliver(const std::vector<MarkEvent>& events, double now) {
    for (const auto& event : events) {
      if (event.name == "wisp") scene_.apply_wisp(event.payload);
      if (event.name == "pulse") scene_.apply_pulse(event.payload, now);
      if (event.name == "text") scene_.apply_text(event.payload, now);
    }
    scene_.start_loop(now);
    // A frame already due within one refresh shows these events too.
    if (!frame_timer_.isActive() || frame_timer_.remainingTime() > kRefresh) frame_timer_.start(0);
  }

  void print_count() const {
    std::printf("count %ld %.0f\n", frames_, pixels_);
    std::fflush(stdout);
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    scene_.set_viewport(width(), height());
    planner_.forget_painted();
  }

  void showEvent(QShowEvent*) override { planner_.forget_painted(); }

  void paintEvent(QPaintEvent* event) override {
    // The backing store has cleared the region to transparent.
    QPainter painter(this);
    painter.setClipRegion(event->region());
    overlay::paint_scene(painter, scene_, painted_at_);
    frames_++;
    for (const QRect& r : event->region()) pixels_ += double(r.width()) * r.height();
  }

 private:
  void frame() {
    const double T = monotonic_ms();
    if (scene_.running()) scene_.advance(T);
    const overlay::FramePlan plan = planner_.plan(scene_, T);
    painted_at_ = T;
    QRegion region;
    for (const overlay::Box& box : plan.repaint) region += QRectF(box.x, box.y, box.w, box.h).toAlignedRect();
    if (!region.isEmpty()) update(region);
    if (plan.animating)
      frame_timer_.start(int(std::lround(kRefresh)));
    else if (plan.wake_at)
      frame_timer_.start(std::max(0, int(std::ceil(*plan.wake_at - monotonic_ms()))));
  }

  overlay::Scene scene_;
  overlay::FramePlanner planner_;
  QTimer frame_timer_;
  double painted_at_ = 0;
  long frames_ = 0;
  double pixels_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const auto load = vantelo::bench::parse_load(argc > 1 ? argv[1] : "");
  if (!load) {
    std::fprintf(stderr, "usage: native-overlay-bench idle|wisp|pulses|notes\n");
    return 2;
  }
  NativeOverlay window;
  window.show();
  vantelo::bench::LoadDriver driver(*load, [&window](const auto& events, double now) { window.deliver(events, now); });
  vantelo::bench::StdinCommands commands([&window] { window.print_count(); });
  QTimer::singleShot(0, &window, [&driver] {
    driver.start();
    std::printf("ready\n");
    std::fflush(stdout);
  });
  return QApplication::exec();
}
