#pragma once
// The overlay page's web page: the bundle's overlay.html, reaching a "host"
// object on Qt's web channel of the same shape as the main program's, so
// the page's shared bridge module runs unchanged.
#include <QObject>
#include <QString>
#include <QWebEnginePage>

namespace vantelo::layer {

// The page half of the bridge. The overlay page never calls a command; a
// call gets an error answer as any unknown command would.
class PageHost final : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  Q_INVOKABLE QString invoke(const QString& name, const QString& args_json);

 Q_SIGNALS:
  void emitted(const QString& name, const QString& payload_json);
};

class OverlayPage final : public QWebEnginePage {
  Q_OBJECT
 public:
  OverlayPage(QWebEngineProfile* profile, QObject* parent);

  // Delivers one event to the page's listeners, as the main program's event hub does.
  void deliver(const QString& name, const QString& payload_json);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                const QString& source) override;

 private:
  PageHost* host_;
};

}  // namespace vantelo::layer
