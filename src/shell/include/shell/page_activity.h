#pragma once
// The session activity on this platform: the webview throttles the timers of
// a page it believes hidden. While a token is held the control page is kept
// visible and active to the webview even when its window is minimised or
// hidden, so its timers keep their full rate.
#include <QPointer>
#include <QWebEngineView>

#include "core/services.h"

namespace vantelo::shell {

class PageActivity final : public SessionActivity {
 public:
  // The view whose page is kept running; set once the control window exists.
  void set_view(QWebEngineView* view) { view_ = view; }

  std::unique_ptr<Token> begin() override;

 private:
  QPointer<QWebEngineView> view_;
};

}  // namespace vantelo::shell
