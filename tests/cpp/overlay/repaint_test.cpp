// The planner's boxes as the only repainted areas, frame after frame, as a
// window uses them: the picture on screen must always equal a fresh full
// render, and end up empty once everything has faded.
#include <gtest/gtest.h>

#include <QPixmap>
#include <QRegion>
#include <QSemaphore>
#include <QThreadPool>
#include <algorithm>
#include <cstdlib>

#include "overlay/frame_plan.h"
#include "overlay_paint/pooled_repaint.h"
#include "render.h"

namespace vantelo::overlay {
namespace {

using testing::render;

class Screen {
 public:
  // From a pool thread, as the windows paint, or on the test's own thread.
  Screen(const Scene& scene, double density, bool pooled)
      : pooled_(pooled),
        image_(qRound(scene.width() * density), qRound(scene.height() * density), QImage::Format_ARGB32_Premultiplied) {
    image_.setDevicePixelRatio(density);
    image_.fill(Qt::transparent);
  }

  // Clears and repaints only the planned areas.
  void repaint(const Scene& scene, const FramePlan& plan, Millis T) {
    QRegion region;
    for (const Box& box : plan.repaint) region += QRectF(box.x, box.y, box.w, box.h).toAlignedRect();
    if (region.isEmpty()) return;
    if (pooled_) {
      ASSERT_TRUE(repaint_from_pool(&image_, repaint_region(plan.repaint), scene, T));
      return;
    }
    QPainter painter(&image_);
    painter.setClipRegion(region);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(image_.rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    paint_scene(painter, scene, T);
  }

  const QImage& image() const { return image_; }

 private:
  bool pooled_;
  QImage image_;
};

// The largest difference of any channel of any pixel. Marks whose drawn form
// did not change are not repainted though they may have crept by less than
// 1/64 px, so the screen may differ from a fresh render by a few levels of
// antialiasing; a mark left behind or missing differs by far more.
int max_difference(const QImage& a, const QImage& b) {
  int most = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      most = std::max({most, std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                       std::abs(qBlue(p[x]) - qBlue(q[x])), std::abs(qAlpha(p[x]) - qAlpha(q[x]))});
    }
  }
  return most;
}

bool empty(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if (line[x] != 0) return false;
    }
  }
  return true;
}

void stroke(Scene& scene, int step, Millis T) {
  // A long zig-zag stroke across the whole viewport, corners included.
  const double x = (step % 40) / 39.0;
  const double y = ((step / 40) % 2 == 0 ? step % 40 : 39 - step % 40) / 39.0;
  if (scene.apply_wisp(Json{{"x", x}, {"y", y * 1.2 - 0.1}, {"a", 1}})) scene.start_loop(T);
}

TEST(OverlayRepaint, PlannedAreasAloneKeepTheScreenRightAndLeaveNothingBehind) {
  struct Case {
    double density;
    bool pooled;
  };
  for (const auto [density, pooled] : {Case{1, false}, Case{2, false}, Case{1, true}, Case{2, true}}) {
    SCOPED_TRACE(pooled ? "painted from the pool" : "painted on the test's thread");
    Scene scene(note_text_width());
    scene.set_viewport(320, 240);
    FramePlanner planner;
    Screen screen(scene, density, pooled);
    int frames = 0;

    Millis T = 1000;
    for (; T < 5000; T += 16, ++frames) {
      const int step = static_cast<int>((T - 1000) / 16);
      if (step < 120) stroke(scene, step, T);
      if (step == 120 && scene.apply_wisp(Json{{"x", 0.5}, {"y", 0.5}, {"a", 0}})) scene.start_loop(T);
      if (step % 15 == 0 && step < 150) {
        scene.apply_pulse(Json{{"x", step / 150.0}, {"y", 0.9}, {"b", step % 2 ? 2 : 0}}, T);
      }
      if (step == 10) scene.apply_text(Json{{"m", "a"}, {"x", 0.9}, {"y", 0.95}, {"s", "typed"}, {"end", 0}}, T);
      if (step == 40) {
        scene.apply_text(Json{{"m", "a"}, {"x", 0.9}, {"y", 0.95}, {"s", "typed\nand sent"}, {"end", 1}}, T);
      }
      if (step == 50) scene.apply_text(Json{{"m", "b"}, {"x", 0}, {"y", 0}, {"s", "kept"}, {"end", 1}, {"keep", 1}}, T);
      if (step == 80) scene.apply_clear_marks();
      if (step == 90) scene.apply_text(Json{{"m", "c"}, {"x", 0.5}, {"y", 0.5}, {"s", "fades"}, {"end", 1}}, T);
      scene.start_loop(T);

      scene.advance(T);
      const FramePlan plan = planner.plan(scene, T);
      screen.repaint(scene, plan, T);
      if (frames % 20 == 0) {
        ASSERT_LE(max_difference(screen.image(), render(scene, T, density)), 8)
            << "density " << density << ", frame at " << T;
      }
    }
    // The note finished at step 90 fades until 6000 ms after.
    for (; T < 1000 + 90 * 16 + 6100; T += 16) {
      scene.advance(T);
      screen.repaint(scene, planner.plan(scene, T), T);
    }
    const FramePlan last = planner.plan(scene, T);
    EXPECT_FALSE(last.animating);
    EXPECT_FALSE(last.wake_at);
    EXPECT_TRUE(empty(screen.image())) << "density " << density;
  }
}

TEST(OverlayRepaint, PoolRepaintPaintsImagesOnlyAndStillPaintsWithThePoolBusy) {
  // Small enough that no fill on the caller's thread is split across the
  // pool, which would wait behind the task holding it below.
  Scene scene(note_text_width());
  scene.set_viewport(24, 24);
  scene.apply_pulse(Json{{"x", 0.5}, {"y", 0.5}}, 1000);
  const QRegion region(0, 0, 24, 24);

  // Not pixels in memory: the caller's own painter draws these.
  QPixmap pixmap(24, 24);
  EXPECT_FALSE(repaint_from_pool(&pixmap, region, scene, 1040));
  EXPECT_FALSE(repaint_from_pool(nullptr, region, scene, 1040));

  // Its only thread held by another task: painted all the same, not left
  // waiting behind it.
  QThreadPool* pool = QThreadPool::globalInstance();
  const int threads = pool->maxThreadCount();
  pool->setMaxThreadCount(1);
  QSemaphore started, release;
  pool->start([&] {
    started.release();
    release.acquire();
  });
  started.acquire();
  QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  EXPECT_TRUE(repaint_from_pool(&image, region, scene, 1040));
  release.release();
  pool->waitForDone();
  pool->setMaxThreadCount(threads);
  EXPECT_EQ(image, render(scene, 1040));
  EXPECT_FALSE(empty(image));
}

}  // namespace
}  // namespace vantelo::overlay
