#pragma once
// The overlay page's web page: the bundle's overlay.html, reaching a "host"
// object on Qt's web channel of the same shape as the main program's, so
// the page's shared bridge module runs unchanged.
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QWebEnginePage>

namespace vantelo::layer {

// The page half of the bridge. The overlay page never calls a command; a
// call gets an error answer as any unknown command would.
//
// Events wait here until the page can take them: the page connects to
// `emitted` only after the channel's handshake, which can end after the page
// has loaded, and it places marks in pixels of a viewport that a page never
// shown does not have; a note or a wisp sent before would be lost or
// misplaced.
class PageHost final : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  Q_INVOKABLE QString invoke(const QString& name, const QString& args_json);
  // Called by the page once it listens and has a viewport.
  Q_INVOKABLE void page_listening();

  void deliver(const QString& name, const QString& payload_json);
  bool listening() const { return listening_; }

 Q_SIGNALS:
  void emitted(const QString& name, const QString& payload_json);
  void started_listening();

 private:
  bool listening_ = false;
  QList<QPair<QString, QString>> waiting_;
};

class OverlayPage final : public QWebEnginePage {
  Q_OBJECT
 public:
  OverlayPage(QWebEngineProfile* profile, QObject* parent);

  // Delivers one event to the page's listeners, as the main program's event
  // hub does, or keeps it until the page listens.
  void deliver(const QString& name, const QString& payload_json);
  PageHost* host() const { return host_; }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                const QString& source) override;

 private:
  PageHost* host_;
};

}  // namespace vantelo::layer
