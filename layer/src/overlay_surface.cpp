#include "overlay_surface.h"

#include <QBackingStore>
#include <QEvent>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QWindow>
#include <cmath>
#include <utility>

#include "layer_window.h"
#include "log.h"
#include "overlay_paint/pooled_repaint.h"
#include "overlay_paint/scene_painter.h"

namespace vantelo::layer {
namespace {

// One display refresh of the first screen, the pace of a moving wisp.
overlay::Millis refresh_interval() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double hertz = screen != nullptr ? screen->refreshRate() : 0;
  return 1000.0 / (hertz >= 1 ? hertz : 60);
}

}  // namespace

OverlaySurface::OverlaySurface() : loop_(overlay::note_text_width(), refresh_interval()) {
  clock_.start();
  log_paints_ = !qEnvironmentVariableIsEmpty("VANTELO_LAYER_LOG_PAINTS");
  setWindowTitle("Vantelo overlay");
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput);
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  // Each paint clears what it repaints itself; Qt need not fill it first.
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  next_frame_.setSingleShot(true);
  next_frame_.setTimerType(Qt::PreciseTimer);
  connect(&next_frame_, &QTimer::timeout, this, &OverlaySurface::frame);
  winId();
  windowHandle()->installEventFilter(this);
}

void OverlaySurface::show_on(QScreen* screen) {
  if (isVisible() && screen_ == screen) {
    // Already up there: the caller still hears that it is, once it is.
    if (reported_) Q_EMIT shown(true);
    return;
  }
  if (isVisible()) hide_surface();
  screen_ = screen;
  make_layer_window(windowHandle(), Anchoring::whole_output, screen, {});
  if (screen != nullptr) resize(screen->geometry().size());
  // A new surface starts with no pixels: the whole picture is painted again.
  loop_.forget_painted();
  show();
  if (!clear_input_region(windowHandle())) {
    // A surface that would take every click must not stay up.
    hide();
    Q_EMIT failed("overlay: cannot make the surface pass input through: it has no Wayland surface");
    return;
  }
  if (loop_.has_viewport()) frame();
}

void OverlaySurface::hide_surface() {
  hide();
  exposed_ = false;
  reported_ = false;
}

void OverlaySurface::deliver(EventCommand event) {
  if (auto step = loop_.deliver(std::move(event), now())) carry_out(*step);
}

overlay::Millis OverlaySurface::now() const { return overlay::Millis(clock_.nsecsElapsed()) / 1e6; }

void OverlaySurface::frame() { carry_out(loop_.frame(now())); }

void OverlaySurface::carry_out(const FrameStep& step) {
  // A hidden surface keeps its scene moving and paints nothing; it is
  // painted whole when shown again.
  const bool repaint = !step.repaint.empty() && isVisible();
  if (repaint) update(overlay::repaint_region(step.repaint));
  log_rest_after_paint_ = false;
  if (step.next_in) {
    next_frame_.start(int(std::ceil(*step.next_in)));
    return;
  }
  next_frame_.stop();
  if (!log_paints_) return;
  // Said after the last paint, so that a reader counts every paint before it.
  if (repaint) {
    log_rest_after_paint_ = true;
  } else {
    log_rest();
  }
}

void OverlaySurface::log_rest() { log_info(QString("overlay: at rest after paint %1").arg(paints_)); }

void OverlaySurface::resizeEvent(QResizeEvent*) {
  if (width() <= 0 || height() <= 0) return;
  // Qt repaints the whole surface after a resize; the loop plans from there.
  const FrameStep step = loop_.resize(width(), height(), now());
  carry_out(step);
  report_when_ready();
}

void OverlaySurface::paintEvent(QPaintEvent* event) {
  // The surface's own pixels, painted from a pool thread: the fills of a
  // frame then run in place instead of each being split across the pool.
  QBackingStore* store = backingStore();
  if (!overlay::repaint_from_pool(store ? store->paintDevice() : nullptr, event->region(), loop_.scene(),
                                  loop_.frame_time())) {
    QPainter painter(this);
    overlay::repaint_scene(painter, event->region(), loop_.scene(), loop_.frame_time());
  }
  if (log_paints_) {
    const QRect bounds = event->region().boundingRect();
    log_info(QString("overlay: paint %1 over %2x%3 at (%4,%5)")
                 .arg(++paints_)
                 .arg(bounds.width())
                 .arg(bounds.height())
                 .arg(bounds.x())
                 .arg(bounds.y()));
    if (std::exchange(log_rest_after_paint_, false)) log_rest();
  }
}

bool OverlaySurface::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Expose && watched == windowHandle()) {
    // The first expose follows the compositor's configure of the layer surface.
    exposed_ = windowHandle()->isExposed();
    report_when_ready();
  }
  return QWidget::eventFilter(watched, event);
}

void OverlaySurface::report_when_ready() {
  // Shown means configured and placed: an event sent after the report lands
  // where the main process meant it.
  if (reported_ || !exposed_ || !isVisible() || !loop_.has_viewport()) return;
  reported_ = true;
  Q_EMIT shown(true);
}

}  // namespace vantelo::layer
