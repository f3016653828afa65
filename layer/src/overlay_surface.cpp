#include "overlay_surface.h"

#include <QEvent>
#include <QScreen>
#include <QWebEngineView>
#include <QWindow>

#include "layer_window.h"
#include "log.h"
#include "overlay_page.h"
#include "page_scheme.h"

namespace vantelo::layer {

OverlaySurface::OverlaySurface(QWebEngineProfile* profile, QObject* parent)
    : QObject(parent), view_(std::make_unique<QWebEngineView>()) {
  view_->setWindowTitle("Vantelo overlay");
  view_->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                        Qt::WindowTransparentForInput);
  view_->setAttribute(Qt::WA_TranslucentBackground);
  view_->setAttribute(Qt::WA_ShowWithoutActivating);
  view_->setFocusPolicy(Qt::NoFocus);
  view_->setContextMenuPolicy(Qt::NoContextMenu);
  page_ = new OverlayPage(profile, view_.get());
  view_->setPage(page_);
  connect(page_, &QWebEnginePage::loadFinished, this, [this](bool ok) {
    if (!ok) {
      Q_EMIT failed("overlay: the overlay page did not load");
      return;
    }
    loaded_ = true;
    report_when_ready();
  });
  // The page loads while the surface is hidden, so the first show is quick.
  view_->setUrl(overlay_page_url());
  view_->winId();
  view_->windowHandle()->installEventFilter(this);
}

OverlaySurface::~OverlaySurface() = default;

void OverlaySurface::show_on(QScreen* screen) {
  if (view_->isVisible() && screen_ == screen) {
    // Already up there: the caller still hears that it is, once it is.
    if (reported_) Q_EMIT shown(true);
    return;
  }
  if (view_->isVisible()) hide();
  screen_ = screen;
  make_layer_window(view_->windowHandle(), Anchoring::whole_output, screen, {});
  if (screen != nullptr) view_->resize(screen->geometry().size());
  view_->show();
  if (!clear_input_region(view_->windowHandle())) {
    // A surface that would take every click must not stay up.
    view_->hide();
    Q_EMIT failed("overlay: cannot make the surface pass input through: it has no Wayland surface");
  }
}

void OverlaySurface::hide() {
  view_->hide();
  exposed_ = false;
  reported_ = false;
}

void OverlaySurface::deliver(const QString& name, const QString& payload_json) { page_->deliver(name, payload_json); }

bool OverlaySurface::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Expose && watched == view_->windowHandle()) {
    // The first expose follows the compositor's configure of the layer surface.
    exposed_ = view_->windowHandle()->isExposed();
    report_when_ready();
  }
  return QObject::eventFilter(watched, event);
}

void OverlaySurface::report_when_ready() {
  if (reported_ || !loaded_ || !exposed_ || !view_->isVisible()) return;
  reported_ = true;
  Q_EMIT shown(true);
}

}  // namespace vantelo::layer
