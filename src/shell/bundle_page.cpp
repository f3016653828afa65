#include "shell/bundle_page.h"

#include <QFile>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "log/log.h"
#include "shell/bridge.h"
#include "shell/event_hub.h"
#include "shell/page_scheme.h"

namespace vantelo::shell {
namespace {

// The channel's handshake is a round trip through the UI thread; started here,
// it runs while the page's own files still load, and the page's bridge module
// takes the host object from this promise.
constexpr char kEarlyHandshake[] = R"(
if (window.qt && window.qt.webChannelTransport && typeof QWebChannel === 'function') {
  window.__vanteloHostReady = new Promise((resolve) =>
    new QWebChannel(window.qt.webChannelTransport, (channel) => resolve(channel.objects.host)));
}
)";

// Qt ships the channel's page half as a resource of the WebChannel library; it
// is injected before any page script runs so the shared module finds it.
QWebEngineScript web_channel_script() {
  static const QString source = [] {
    QFile file(":/qtwebchannel/qwebchannel.js");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) + kEarlyHandshake : QString();
  }();
  QWebEngineScript script;
  script.setName("qwebchannel");
  script.setSourceCode(source);
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  return script;
}

}  // namespace

BundlePage::BundlePage(QWebEngineProfile* profile, const Dispatcher& dispatcher, EventHub& events, QObject* parent)
    : QWebEnginePage(profile, parent) {
  auto* channel = new QWebChannel(this);
  auto* bridge = new Bridge(dispatcher, this);
  channel->registerObject("host", bridge);
  setWebChannel(channel);
  scripts().insert(web_channel_script());
  events.add(bridge);
}

bool BundlePage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) { return is_bundle_url(url); }

QWebEnginePage* BundlePage::createWindow(WebWindowType) { return nullptr; }

void BundlePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                          const QString& source) {
  // Uncaught page errors would otherwise vanish; ordinary console output stays out of the log.
  if (level != ErrorMessageLevel) return;
  logging::write(logging::Level::warn, "vantelo_lib::webview",
                 (source + ":" + QString::number(line) + ": " + message).toStdString());
}

}  // namespace vantelo::shell
