#pragma once
// The host's pointer surface: a clear layer surface over the aim area that
// reads the pointer while it is over it. Hidden, it leaves the desktop as it
// was: no surface, no grab.
#include <QWidget>
#include <optional>

#include "protocol.h"

class QScreen;

namespace vantelo::layer {

// It never keeps the keyboard. KWin 5.27 activates a layer surface that is
// clicked, whatever its keyboard interactivity, and hands it the keyboard:
// the window below (the user's call) loses its focus and keys go nowhere.
// No surface property prevents it (only a dock or splash type would, and
// those stack below a full-screen window), so when the keyboard arrives the
// surface is made again once the buttons are up, which makes the compositor
// activate the window it came from. The new surface is entered with the
// pointer's next move; it reports the pointer gone until then.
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
  void give_back_keyboard();
  void make_surface();

  QRect area_;
  QScreen* screen_ = nullptr;
  QMargins margins_;
  bool keyboard_taken_ = false;
  long long left_ = 0;
  long long right_ = 0;
  std::optional<PointerReport> last_;
};

}  // namespace vantelo::layer
