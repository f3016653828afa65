#include "shell/windows.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QWebEngineContextMenuRequest>
#include <QWindow>
#include <cmath>
#include <utility>
#include <vector>

#include "commands/dispatcher.h"
#include "commands/names.h"
#include "core/screen_units.h"
#include "log/log.h"
#include "platform/platform.h"
#include "shell/bundle_page.h"
#include "shell/page_scheme.h"

namespace vantelo::shell {
namespace {

void load_page(QWebEngineView* view, const PageServices& services, const QString& page) {
  view->setPage(new BundlePage(services.profile, services.dispatcher, services.events, view));
  const QUrl url = page_url(page);
  if (services.load_after == nullptr) {
    view->setUrl(url);
    return;
  }
  QObject::connect(
      services.load_after, &QWebEngineView::loadFinished, view, [view, url] { view->setUrl(url); },
      Qt::SingleShotConnection);
}

// A frameless window whose own background and page background are both clear.
template <class View = QWebEngineView, class... ViewArgs>
std::unique_ptr<View> make_clear_window(const PageServices& services, const QString& page, const QString& title,
                                        Qt::WindowFlags flags, ViewArgs&&... view_args) {
  auto view = std::make_unique<View>(std::forward<ViewArgs>(view_args)...);
  view->setWindowTitle(title);
  view->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | flags);
  view->setAttribute(Qt::WA_TranslucentBackground);
  // The webview's own menu offers Back, Forward and Reload; a Reload would
  // empty the page's state while the window stays up (the aim page would lose
  // its origin and commit shifted boxes). Nothing on these pages wants a menu.
  view->setContextMenuPolicy(Qt::NoContextMenu);
  load_page(view.get(), services, page);
  view->page()->setBackgroundColor(Qt::transparent);
  view->resize(1, 1);
  return view;
}

// Asks again for the keyboard while a window just shown is not active yet:
// at its first exposure, and a few times more over the next second and a
// half. A window shown and activated at once can ask before the X server has
// mapped it, or while the unmap and focus change of its last hiding are still
// in flight (Qt may then still count it active); the server refuses the
// focus and nothing asks again, so the page never gets its keys. It ends by
// itself, so a window that is covered and uncovered later is not activated
// behind the user's back.
class ActivateWhileShown final : public QObject {
 public:
  explicit ActivateWhileShown(QWindow* window) : QObject(window), window_(window) {
    setObjectName(QStringLiteral("activate-while-shown"));
    window->installEventFilter(this);
    check_after(0);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Expose) ask();
    return false;
  }

 private:
  static constexpr int kChecks = 5;
  static constexpr int kFirstCheckMs = 50;  // doubled each time: 1.55 s in all

  // Once the window has had the keyboard it is the user's to move: asking
  // again after that would take it back from wherever they put it.
  void ask() {
    if (finished_) return;
    if (window_->isActive()) return finish();
    if (window_->isVisible() && window_->isExposed()) window_->requestActivate();
  }

  void check_after(int done) {
    QTimer::singleShot(kFirstCheckMs << done, this, [this, done] {
      ask();
      if (finished_) return;
      if (done + 1 < kChecks && window_->isVisible()) return check_after(done + 1);
      finish();
    });
  }

  void finish() {
    finished_ = true;
    window_->removeEventFilter(this);
    deleteLater();
  }

  QWindow* window_;
  bool finished_ = false;
};

// Qt's screens as the conversions in core/screen_units.h see them. Qt keeps
// each screen's corner where the window system has it and divides only the
// size by the screen's device pixel ratio, so the device rectangle follows
// from the logical one.
std::vector<ScreenScale> qt_screens() {
  std::vector<ScreenScale> screens;
  const QScreen* primary = QGuiApplication::primaryScreen();
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect logical = screen->geometry();
    const double ratio = screen->devicePixelRatio();
    ScreenScale scale;
    scale.device = {double(logical.x()), double(logical.y()), logical.width() * ratio, logical.height() * ratio};
    scale.logical_x = logical.x();
    scale.logical_y = logical.y();
    scale.ratio = ratio;
    scale.is_primary = screen == primary;
    screens.push_back(scale);
  }
  return screens;
}

// A close request from the window manager (Alt+F4, a title bar button) is
// the user cancelling, exactly like Escape on the page: the page must hear
// aim-cancelled, so the request goes down the page's own cancel path instead of
// just hiding the window.
class AimWindow final : public QWebEngineView {
 public:
  explicit AimWindow(const Dispatcher& dispatcher) : dispatcher_(dispatcher) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    auto cancelled = dispatcher_.dispatch(command_name::kCancelAim, Json::object());
    if (!cancelled) logging::error("closing the aim window: " + cancelled.error());
  }

 private:
  const Dispatcher& dispatcher_;
};

}  // namespace

ControlWindow::ControlWindow(const PageServices& services) {
  setWindowTitle("Vantelo");
  setMinimumSize(420, 620);
  resize(480, 800);
  load_page(this, services, "index.html");
}

void ControlWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  QCoreApplication::exit(0);
}

// The webview's own menu would offer navigation (a Reload restarts the page
// and drops a connection in progress) and developer entries. People still
// expect to cut, copy and paste in a text field, so a field gets those four
// and anywhere else gets no menu.
void ControlWindow::contextMenuEvent(QContextMenuEvent* event) {
  const QWebEngineContextMenuRequest* request = lastContextMenuRequest();
  if (request == nullptr || !request->isContentEditable()) return;
  using Flag = QWebEngineContextMenuRequest::EditFlag;
  const auto flags = request->editFlags();
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<QWebEnginePage> target = page();
  const struct {
    const char* text;
    QWebEnginePage::WebAction action;
    Flag allowed;
  } entries[] = {
      {QT_TR_NOOP("Cu&t"), QWebEnginePage::Cut, Flag::CanCut},
      {QT_TR_NOOP("&Copy"), QWebEnginePage::Copy, Flag::CanCopy},
      {QT_TR_NOOP("&Paste"), QWebEnginePage::Paste, Flag::CanPaste},
      {QT_TR_NOOP("Select &all"), QWebEnginePage::SelectAll, Flag::CanSelectAll},
  };
  for (const auto& entry : entries) {
    if (entry.action == QWebEnginePage::SelectAll) menu->addSeparator();
    QAction* item = menu->addAction(tr(entry.text));
    item->setEnabled(flags.testFlag(entry.allowed));
    const auto action = entry.action;
    connect(item, &QAction::triggered, this, [target, action] {
      if (target) target->triggerAction(action);
    });
  }
  menu->popup(event->globalPos());
}

Result<std::unique_ptr<QWebEngineView>> create_aim_window(const PageServices& services) {
  std::unique_ptr<QWebEngineView> view =
      make_clear_window<AimWindow>(services, "aim.html", "Set the aim area", {}, services.dispatcher);
  if (view->winId() == 0 || view->windowHandle() == nullptr)
    return Error{"cannot create the aim window: the window system refused a native window"};
  return view;
}

void QtWindowHost::set_window(WindowLabel label, QWidget* window) {
  (label == WindowLabel::overlay ? overlay_ : aim_) = window;
}

QWidget* QtWindowHost::window(WindowLabel label) const {
  return label == WindowLabel::overlay ? overlay_.data() : aim_.data();
}

bool QtWindowHost::exists(WindowLabel label) const { return window(label) != nullptr; }

Status QtWindowHost::move(WindowLabel label, double x, double y) {
  auto* widget = window(label);
  if (!widget) return Error{"move: the window is gone"};
  if (!std::isfinite(x) || !std::isfinite(y)) return Error{"move: the position is not a finite number"};
  const auto at = logical_position(qt_screens(), x, y);
  if (!at) return Error{"move: Qt reports no screen to place the window on"};
  widget->move(at->x, at->y);
  return Status::success();
}

Status QtWindowHost::resize(WindowLabel label, double w, double h) {
  auto* widget = window(label);
  if (!widget) return Error{"resize: the window is gone"};
  if (!std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1 || w > 65535 || h > 65535)
    return Error{"resize: the size must be between 1 and 65535 points"};
  const auto size = logical_size(qt_screens(), {widget->x(), widget->y()}, w, h);
  if (!size) return Error{"resize: Qt reports no screen to size the window for"};
  widget->resize(size->w, size->h);
  return Status::success();
}

Result<ScreenFrame> QtWindowHost::frame(WindowLabel label) const {
  const auto* widget = window(label);
  if (!widget) return Error{"frame: the window is gone"};
  const QRect at = widget->geometry();
  auto frame = device_frame(qt_screens(), {at.x(), at.y()}, {at.width(), at.height()});
  if (!frame) return Error{"frame: Qt reports no screen under the window"};
  return *frame;
}

Status QtWindowHost::set_click_through(WindowLabel label) {
  auto* widget = window(label);
  if (!widget) return Error{"set click-through: the window is gone"};
  QWindow* handle = widget->windowHandle();
  if (!handle) return Error{"set click-through: the window has no native window"};
  handle->setFlag(Qt::WindowTransparentForInput, true);
  if (!handle->flags().testFlag(Qt::WindowTransparentForInput))
    return Error{"set click-through: the window system refused to pass input through"};
  return Status::success();
}

Status QtWindowHost::show(WindowLabel label) {
  auto* widget = window(label);
  if (!widget) return Error{"show: the window is gone"};
  widget->show();
  widget->raise();
  return Status::success();
}

Status QtWindowHost::hide(WindowLabel label) {
  auto* widget = window(label);
  if (!widget) return Error{"hide: the window is gone"};
  widget->hide();
  return Status::success();
}

Status QtWindowHost::focus(WindowLabel label) {
  auto* widget = window(label);
  if (!widget) return Error{"focus: the window is gone"};
  widget->activateWindow();
  widget->setFocus(Qt::ActiveWindowFocusReason);
  QWindow* handle = widget->windowHandle();
  // Qt's word that the window is active is not to be trusted while it is
  // still being mapped: that is when the activation may have been lost.
  const bool settled = handle && handle->isExposed() && handle->isActive();
  if (handle && !settled && !handle->findChild<QObject*>(QStringLiteral("activate-while-shown")))
    new ActivateWhileShown(handle);
  return Status::success();
}

void QtWindowHost::apply_overlay_level(WindowLabel label) {
  auto* widget = window(label);
  if (!widget || !widget->windowHandle()) return;
  platform_.apply_overlay_level(std::uintptr_t(widget->winId()));
}

}  // namespace vantelo::shell
