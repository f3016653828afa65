#include "pointer_surface.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include "layer_window.h"
#include "log.h"

namespace vantelo::layer {

PointerSurface::PointerSurface() {
  setWindowTitle("Vantelo pointer");
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  winId();
  windowHandle()->installEventFilter(this);
  connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focused) {
    if (focused == windowHandle() && isVisible()) give_back_keyboard();
  });
}

void PointerSurface::show_over(QScreen* screen, const QRect& area, const QPoint& origin) {
  if (isVisible() && area == area_ && (windowHandle()->screen() == screen || screen == nullptr)) return;
  if (isVisible()) hide_surface();
  area_ = area;
  screen_ = screen;
  const QPoint offset = area.topLeft() - origin;
  margins_ = QMargins(offset.x(), offset.y(), 0, 0);
  resize(area.size());
  make_surface();
}

void PointerSurface::make_surface() {
  make_layer_window(windowHandle(), Anchoring::top_left, screen_, margins_);
  show();
}

void PointerSurface::give_back_keyboard() {
  // A new surface while a button is held would leave the press without its
  // release; it waits for the last release.
  if (QGuiApplication::mouseButtons() != Qt::NoButton) {
    keyboard_taken_ = true;
    return;
  }
  keyboard_taken_ = false;
  log_info("pointer: the compositor gave the pointer surface the keyboard; making the surface again to give it back");
  // The new surface hears of the pointer only once it moves: until then its
  // place is not known.
  hide();
  last_.reset();
  Q_EMIT gone();
  make_surface();
}

void PointerSurface::hide_surface() {
  keyboard_taken_ = false;
  hide();
  // Said even when it was hidden already: the caller may have missed the leave.
  last_.reset();
  Q_EMIT gone();
}

bool PointerSurface::eventFilter(QObject* watched, QEvent* event) {
  if (watched != windowHandle()) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Enter: {
      const auto* enter = static_cast<QEnterEvent*>(event);
      report(enter->localPos(), QGuiApplication::mouseButtons());
      break;
    }
    case QEvent::Leave:
      if (last_) {
        last_.reset();
        Q_EMIT gone();
      }
      break;
    case QEvent::MouseButtonPress: {
      const auto* press = static_cast<QMouseEvent*>(event);
      if (press->button() == Qt::LeftButton) ++left_;
      if (press->button() == Qt::RightButton) ++right_;
      report(press->localPos(), press->buttons());
      break;
    }
    case QEvent::MouseMove: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      report(mouse->localPos(), mouse->buttons());
      break;
    }
    case QEvent::MouseButtonRelease: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      report(mouse->localPos(), mouse->buttons());
      if (keyboard_taken_ && mouse->buttons() == Qt::NoButton) {
        // After this event is handled, not inside Qt's delivery of it.
        QMetaObject::invokeMethod(this, &PointerSurface::give_back_keyboard, Qt::QueuedConnection);
      }
      break;
    }
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}

void PointerSurface::paintEvent(QPaintEvent*) {
  // Fully clear: the aim area's window shows through untouched.
  QPainter painter(this);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(rect(), Qt::transparent);
}

void PointerSurface::report(const QPointF& local, Qt::MouseButtons held) {
  PointerReport now;
  now.x = area_.x() + local.x();
  now.y = area_.y() + local.y();
  now.left = left_;
  now.right = right_;
  now.b4 = held.testFlag(Qt::BackButton);
  now.b5 = held.testFlag(Qt::ForwardButton);
  if (last_ == now) return;
  last_ = now;
  Q_EMIT pointer(now);
}

}  // namespace vantelo::layer
