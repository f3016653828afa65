#pragma once
// A page of the bundle: it may only show the bundle and opens no windows.
#include <QWebEnginePage>

namespace vantelo {
class Dispatcher;
}

namespace vantelo::shell {

class EventHub;

class BundlePage final : public QWebEnginePage {
  Q_OBJECT
 public:
  // Publishes a bridge to the dispatcher as "host" on the page's web channel.
  BundlePage(QWebEngineProfile* profile, const Dispatcher& dispatcher, EventHub& events, QObject* parent);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                const QString& source) override;
};

}  // namespace vantelo::shell
