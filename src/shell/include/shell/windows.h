#pragma once
// The control window, the aim window, and the host of the two auxiliary
// windows (aim, and the overlay of shell/overlay_window.h) that live hidden
// from start-up to exit and are only moved, shown and hidden.
#include <QPointer>
#include <QWebEngineView>
#include <memory>

#include "core/services.h"

class QWebEngineProfile;

namespace vantelo {
class Dispatcher;
namespace platform {
class Platform;
}
}  // namespace vantelo

namespace vantelo::shell {

class EventHub;

// What every window needs to show a page of the bundle.
struct PageServices {
  QWebEngineProfile* profile;
  const Dispatcher& dispatcher;
  EventHub& events;
  // When set, a page starts loading only once this window's page has finished
  // loading (well or not).
  const QWebEngineView* load_after = nullptr;
};

// The control window; closing it ends the process with status 0. Its context
// menu offers only the edit actions, and only on a text field.
class ControlWindow final : public QWebEngineView {
  Q_OBJECT
 public:
  explicit ControlWindow(const PageServices& services);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
};

// Created hidden. A close request from the window manager cancels the aim,
// as cancel_aim does. Fails when the native window could not be made. The
// caller owns the window.
Result<std::unique_ptr<QWebEngineView>> create_aim_window(const PageServices& services);

// WindowHost over the two auxiliary windows. Positions and sizes arrive and
// leave in global screen points, device pixels from the primary screen's
// top-left corner; this is the one place they become Qt's logical units.
class QtWindowHost final : public WindowHost {
 public:
  explicit QtWindowHost(platform::Platform& platform) : platform_(platform) {}

  // Does not take the window: it is followed until it is destroyed, after
  // which the label reads as missing.
  void set_window(WindowLabel label, QWidget* window);

  bool exists(WindowLabel label) const override;
  Status move(WindowLabel label, double x, double y) override;
  Status resize(WindowLabel label, double w, double h) override;
  Result<ScreenFrame> frame(WindowLabel label) const override;
  Status set_click_through(WindowLabel label) override;
  Status show(WindowLabel label) override;
  Status hide(WindowLabel label) override;
  Status focus(WindowLabel label) override;
  void apply_overlay_level(WindowLabel label) override;

 private:
  QWidget* window(WindowLabel label) const;

  platform::Platform& platform_;
  QPointer<QWidget> overlay_;
  QPointer<QWidget> aim_;
};

}  // namespace vantelo::shell
