/*
 * Keeps a web view's page marked visible for as long as a token from PageActivity::begin lives.
 * When the token is destroyed, the page is given back the visibility of the widget that parents
 * it.
 */
#include "shell/page_activity.h"

#include <QWebEnginePage>

namespace vantelo::shell {
namespace {

class PageToken final : public SessionActivity::Token {
 public:
  explicit PageToken(QWebEnginePage* page) : page_(page) {
    // Any attempt to hide the page while the token lives is undone at once.
    keep_visible_ = QObject::connect(page, &QWebEnginePage::visibleChanged, page, [page](bool visible) {
      if (!visible) page->setVisible(true);
    });
    page->setVisible(true);
  }

  ~PageToken() override {
    QObject::disconnect(keep_visible_);
    // Hand the page back to its window's real state.
    if (page_) {
      if (auto* view = qobject_cast<QWidget*>(page_->parent()))
        page_->setVisible(view->isVisible() && !view->isMinimized());
    }
  }

 private:
  QPointer<QWebEnginePage> page_;
  QMetaObject::Connection keep_visible_;
};

}  // namespace

std::unique_ptr<SessionActivity::Token> PageActivity::begin() {
  // Returns null when there is no view or no page, so the caller gets no token.
  if (!view_ || !view_->page()) return nullptr;
  return std::make_unique<PageToken>(view_->page());
}

}  // namespace vantelo::shell
