#include "overlay_paint/pooled_repaint.h"

#include <QImage>
#include <QPainter>
#include <QThreadPool>
#include <condition_variable>
#include <mutex>

#include "overlay_paint/scene_painter.h"

namespace vantelo::overlay {

bool repaint_from_pool(QPaintDevice* target, const QRegion& region, const Scene& scene, Millis T) {
  if (target == nullptr || target->devType() != QInternal::Image) return false;
  auto* image = static_cast<QImage*>(target);

  // Standard locking rather than Qt's, so that a thread checker sees the
  // scene handed over and the pixels handed back.
  std::mutex mutex;
  std::condition_variable painted;
  bool done = false;
  std::unique_lock<std::mutex> waiting(mutex);
  // Never queued behind another task: a busy pool paints on the caller's
  // thread instead, as before.
  const bool started = QThreadPool::globalInstance()->tryStart([&] {
    std::lock_guard<std::mutex> lock(mutex);
    {
      QPainter painter(image);
      painter.setClipRegion(region);
      repaint_scene(painter, region, scene, T);
    }
    done = true;
    painted.notify_one();
  });
  if (!started) return false;
  painted.wait(waiting, [&] { return done; });
  return true;
}

}  // namespace vantelo::overlay
