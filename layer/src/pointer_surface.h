#pragma once
// The host's pointer surface: a clear layer surface over the aim area that
// reads the pointer while it is over it. Hidden, it leaves the desktop as it
// was: no surface, no grab.
#include <QWidget>
#include <optional>

#include "protocol.h"

class QScreen;

namespace vantelo::layer {

class PointerSurface final : public QWidget {
  Q_OBJECT
 public:
  PointerSurface();

  // Covers `area` (global points, already within `screen`) on `screen`,
  // whose top-left corner is at `origin` in global points.
  void show_over(QScreen* screen, const QRect& area, const QPoint& origin);
  void hide_surface();

 Q_SIGNALS:
  void pointer(const PointerReport& report);
  // The pointer left the surface, or the surface was hidden.
  void gone();

 protected:
  // The pointer is read from the window's own events: Qt 5 rounds the
  // positions it hands a widget to whole points, and the compositor gives
  // fractions.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void report(const QPointF& local, Qt::MouseButtons held);

  QRect area_;
  long long left_ = 0;
  long long right_ = 0;
  std::optional<PointerReport> last_;
};

}  // namespace vantelo::layer
