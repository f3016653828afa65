#include "shell/overlay_window.h"

#include <QBackingStore>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QWindow>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/number_text.h"
#include "log/log.h"
#include "overlay_paint/pooled_repaint.h"
#include "overlay_paint/scene_painter.h"

namespace vantelo::shell {
namespace {

// A 60 Hz display's refresh. The window system offers no vertical sync to an
// unmanaged X window, so the frames keep their own beat.
constexpr int kRefreshMs = 16;

// The scene's clock: milliseconds of the system's monotonic clock, which the
// latency benchmarks read too.
overlay::Millis monotonic_ms() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

bool frame_log_asked() {
  const char* value = std::getenv("VANTELO_OVERLAY_FRAME_LOG");
  return value != nullptr && std::strcmp(value, "") != 0 && std::strcmp(value, "0") != 0;
}

}  // namespace

OverlayWindow::OverlayWindow() : scene_(overlay::note_text_width()), log_frames_(frame_log_asked()) {
  setWindowTitle("Vantelo overlay");
  // Unmanaged by the window manager (override-redirect on X11): it never
  // takes focus, so nothing is lost, and no manager can stack a full-screen
  // window over it, frame it or list it in a taskbar or pager.
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                 Qt::WindowTransparentForInput | Qt::BypassWindowManagerHint);
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setContextMenuPolicy(Qt::NoContextMenu);
  resize(1, 1);

  refresh_.setTimerType(Qt::PreciseTimer);
  refresh_.setInterval(kRefreshMs);
  connect(&refresh_, &QTimer::timeout, this, [this] { run_frame(); });
  wake_.setTimerType(Qt::PreciseTimer);
  wake_.setSingleShot(true);
  connect(&wake_, &QTimer::timeout, this, [this] {
    scene_.resume(monotonic_ms());
    run_frame();
  });
}

void OverlayWindow::mark(Mark kind, const Json& payload) {
  const overlay::Millis now = monotonic_ms();
  // Marks land in pixels of the size the window has now, shown or not.
  scene_.set_viewport(width(), height());
  const bool changed = apply(kind, payload, now);
  if (kind == Mark::wisp) log_mark(now);
  if (changed) show_marks(now);
}

void OverlayWindow::wisps(const Json& payloads) {
  const overlay::Millis now = monotonic_ms();
  scene_.set_viewport(width(), height());
  bool changed = false;
  for (const Json& payload : payloads) changed = apply(Mark::wisp, payload, now) || changed;
  // The line names every armed wisp's target, so one a batch says it all.
  log_mark(now);
  // All of them in the same frame, as one host's wisp would be.
  if (changed) show_marks(now);
}

bool OverlayWindow::apply(Mark kind, const Json& payload, overlay::Millis now) {
  bool start = false;
  switch (kind) {
    case Mark::wisp: start = scene_.apply_wisp(payload); break;
    case Mark::pulse: start = scene_.apply_pulse(payload, now); break;
    case Mark::text: start = scene_.apply_text(payload, now); break;
    case Mark::clear: start = scene_.apply_clear_marks(payload); break;
    case Mark::forget_sender: start = scene_.apply_forget_sender(payload); break;
  }
  return start;
}

void OverlayWindow::log_mark(overlay::Millis now) const {
  if (log_frames_) logging::info("overlay mark at " + shortest_number_text(now) + " ms" + headed_text());
}

void OverlayWindow::show_marks(overlay::Millis now) {
  if (!refresh_.isActive()) {
    // Frames paused while the picture stood still: the first one after the
    // pause steps from now, not from the last frame, so nothing leaps, and
    // it shows the mark now rather than a beat later.
    scene_.resume(now);
    run_frame();
    return;
  }
  scene_.start_loop(now);
  // A running window may show the mark at once and beat on from there, so
  // that pointer samples reach the screen as they arrive, not up to a frame
  // later (see paint_mark_at_once).
  if (overlay::paint_mark_at_once(scene_, now - painted_at_, kRefreshMs)) {
    run_frame();
    if (refresh_.isActive()) refresh_.start();
  }
}

void OverlayWindow::run_frame() {
  // A hidden window keeps its scene, and plans nothing: it has no pixels. It
  // repaints all of them when shown again.
  if (!isVisible()) {
    refresh_.stop();
    wake_.stop();
    return;
  }
  const overlay::Millis now = monotonic_ms();
  if (scene_.running()) scene_.advance(now);
  const overlay::FramePlan plan = planner_.plan(scene_, now);
  painted_at_ = now;
  if (!plan.repaint.empty()) update(overlay::repaint_region(plan.repaint));
  schedule(plan, now);
}

void OverlayWindow::schedule(const overlay::FramePlan& plan, overlay::Millis now) {
  if (plan.animating) {
    wake_.stop();
    if (!refresh_.isActive()) refresh_.start();
    return;
  }
  refresh_.stop();
  if (!plan.wake_at) {
    wake_.stop();
    return;
  }
  wake_.start(std::max(0, int(std::ceil(*plan.wake_at - now))));
}

void OverlayWindow::repaint_all() {
  planner_.forget_painted();
  run_frame();
}

void OverlayWindow::paintEvent(QPaintEvent* event) {
  // The window's own pixels, painted from a pool thread: the fills of a
  // frame then run in place instead of each being split across the pool.
  QBackingStore* store = backingStore();
  if (!overlay::repaint_from_pool(store ? store->paintDevice() : nullptr, event->region(), scene_, painted_at_)) {
    QPainter painter(this);
    overlay::repaint_scene(painter, event->region(), scene_, painted_at_);
  }
  if (log_frames_) {
    // The backing store is flushed to the window system as soon as this
    // returns; a zero timer fires after that.
    QTimer::singleShot(0, this, [headed = headed_text()] {
      logging::info("overlay frame flushed at " + shortest_number_text(monotonic_ms()) + " ms" + headed);
    });
  }
}

std::string OverlayWindow::headed_text() const {
  // Where the wisps were headed tells which pointer samples a frame first
  // showed: ", wisp target X,Y" for the first armed wisp, "; X,Y" for each
  // further one, so that a reader of the first alone still reads one host.
  std::string text;
  for (const overlay::Wisp& wisp : scene_.wisps()) {
    if (!wisp.armed || !wisp.target) continue;
    text += text.empty() ? ", wisp target " : "; ";
    text += shortest_number_text(wisp.target->x) + "," + shortest_number_text(wisp.target->y);
  }
  return text;
}

void OverlayWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  scene_.set_viewport(width(), height());
  repaint_all();
}

void OverlayWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  repaint_all();
}

void OverlayWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  refresh_.stop();
  wake_.stop();
}

Status create_native_overlay(OverlayWindow& window) {
  // Creating the native window now applies the click-through input shape
  // before the window is ever mapped.
  if (window.winId() == 0 || window.windowHandle() == nullptr)
    return Error{"cannot create the overlay window: the window system refused a native window"};
  return Status::success();
}

}  // namespace vantelo::shell
