#include "shell/page_farewell.h"

#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace vantelo::shell {

PageFarewell::PageFarewell(QWebEngineView& window) : window_(window) { window_.installEventFilter(this); }

bool PageFarewell::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &window_ || event->type() != QEvent::Close || said_) return false;
  // Once only: a second request while the page closes (a second Ctrl+C) goes
  // straight on.
  said_ = true;
  QWebEnginePage* page = window_.page();
  if (page == nullptr) return false;
  QEventLoop closing;
  connect(page, &QWebEnginePage::windowCloseRequested, &closing, &QEventLoop::quit);
  QTimer::singleShot(kWait, &closing, &QEventLoop::quit);
  page->triggerAction(QWebEnginePage::RequestClose);
  closing.exec();
  return false;
}

}  // namespace vantelo::shell
