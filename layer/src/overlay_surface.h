#pragma once
// The guest's overlay: a clear layer surface covering one whole output,
// above everything, taking neither pointer nor keyboard, on which the
// overlay's marks are painted with QPainter. Only the areas that change are
// repainted, and only while they change: with nothing moving the surface
// neither paints nor wakes.
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "overlay_loop.h"

class QScreen;

namespace vantelo::layer {

class OverlaySurface final : public QWidget {
  Q_OBJECT
 public:
  OverlaySurface();

  // Shows the overlay on `screen`, moving it there if it is up elsewhere.
  // `shown(true)` follows once the compositor has configured the surface,
  // also when it was up there already.
  void show_on(QScreen* screen);
  // At once; the caller reports it. The marks live on and are drawn again
  // at the next show.
  void hide_surface();
  void deliver(EventCommand event);

 Q_SIGNALS:
  void shown(bool up);
  void failed(const QString& message);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  overlay::Millis now() const;
  void frame();
  void carry_out(const FrameStep& step);
  void log_rest();
  void report_when_ready();

  QElapsedTimer clock_;
  OverlayLoop loop_;
  QTimer next_frame_;
  QPointer<QScreen> screen_;
  bool exposed_ = false;
  bool reported_ = false;
  // VANTELO_LAYER_LOG_PAINTS: a log line per paint, and one each time the
  // frames stop, for tests and measurements to count them.
  bool log_paints_ = false;
  bool log_rest_after_paint_ = false;
  unsigned long long paints_ = 0;
};

}  // namespace vantelo::layer
