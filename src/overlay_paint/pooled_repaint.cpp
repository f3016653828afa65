#include "overlay_paint/pooled_repaint.h"

#include <QImage>
#include <QPainter>
#include <QRunnable>
#include <QThreadPool>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "overlay_paint/scene_painter.h"

namespace vantelo::overlay {
namespace {

// A frame whose task no pool thread has taken up within a display refresh
// is painted by the caller instead.
constexpr std::chrono::milliseconds kLongestQueue{16};

void repaint_image(QImage& image, const QRegion& region, const Scene& scene, Millis T) {
  QPainter painter(&image);
  painter.setClipRegion(region);
  repaint_scene(painter, region, scene, T);
}

}  // namespace

bool repaint_from_pool(QPaintDevice* target, const QRegion& region, const Scene& scene, Millis T) {
  if (target == nullptr || target->devType() != QInternal::Image) return false;
  auto& image = *static_cast<QImage*>(target);

  // Standard locking rather than Qt's, so that a thread checker sees the
  // scene handed over and the pixels handed back. The task holds the lock
  // while it paints.
  std::mutex mutex;
  std::condition_variable changed;
  bool painted = false;
  std::unique_lock<std::mutex> lock(mutex);
  QRunnable* task = QRunnable::create([&] {
    std::lock_guard<std::mutex> painting(mutex);
    repaint_image(image, region, scene, T);
    painted = true;
    changed.notify_one();
  });
  QThreadPool* pool = QThreadPool::globalInstance();
  pool->start(task);
  if (!changed.wait_for(lock, kLongestQueue, [&] { return painted; })) {
    // Every pool thread is busy with something else, or the machine too
    // loaded to run one: the caller's thread paints, unless a thread took
    // the task up meanwhile.
    if (pool->tryTake(task)) {
      delete task;
      repaint_image(image, region, scene, T);
      return true;
    }
    changed.wait(lock, [&] { return painted; });
  }
  return true;
}

}  // namespace vantelo::overlay
