#include "overlay_page.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <utility>

#include "log.h"
#include "page_scheme.h"

namespace vantelo::layer {
namespace {

// As in the main program, the channel's handshake starts as the document is
// created and the page's bridge module takes the host object from this
// promise. In addition the page tells the host once it can place what it
// gets: its first listener is connected and its viewport has a size (a page
// that was never shown has none, and would put every mark in the corner).
// The channel keeps the order of messages, so the events the host kept
// arrive after that.
constexpr char kEarlyHandshake[] = R"(
if (window.qt && window.qt.webChannelTransport && typeof QWebChannel === 'function') {
  window.__vanteloHostReady = new Promise((resolve) =>
    new QWebChannel(window.qt.webChannelTransport, (channel) => resolve(channel.objects.host))
  ).then((host) => {
    const connect = host.emitted.connect;
    let watching = false;
    host.emitted.connect = function (callback) {
      const result = connect.apply(this, arguments);
      if (!watching) {
        watching = true;
        // Registered after the page's own resize listener, so it runs after it.
        const tell = () => {
          if (window.innerWidth <= 0 || window.innerHeight <= 0) return;
          window.removeEventListener('resize', tell);
          host.page_listening();
        };
        window.addEventListener('resize', tell);
        tell();
      }
      return result;
    };
    return host;
  });
}
)";

QWebEngineScript web_channel_script() {
  QFile file(":/qtwebchannel/qwebchannel.js");
  const QString source = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) + kEarlyHandshake : "";
  QWebEngineScript script;
  script.setName("qwebchannel");
  script.setSourceCode(source);
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  return script;
}

}  // namespace

QString PageHost::invoke(const QString& name, const QString&) {
  const QJsonObject answer{{"error", "command not found: " + name}};
  return QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

namespace {

// Far more than arrive while a page connects; the oldest give way first.
constexpr int kMaxWaiting = 512;

}  // namespace

void PageHost::deliver(const QString& name, const QString& payload_json) {
  if (listening_) {
    Q_EMIT emitted(name, payload_json);
    return;
  }
  if (waiting_.size() == kMaxWaiting) waiting_.removeFirst();
  waiting_.append({name, payload_json});
}

void PageHost::page_listening() {
  if (listening_) return;
  listening_ = true;
  const auto waiting = std::exchange(waiting_, {});
  for (const auto& [name, payload] : waiting) Q_EMIT emitted(name, payload);
  Q_EMIT started_listening();
}

OverlayPage::OverlayPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent), host_(new PageHost(this)) {
  auto* channel = new QWebChannel(this);
  channel->registerObject("host", host_);
  setWebChannel(channel);
  scripts().insert(web_channel_script());
  setBackgroundColor(Qt::transparent);
}

void OverlayPage::deliver(const QString& name, const QString& payload_json) { host_->deliver(name, payload_json); }

bool OverlayPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) { return is_bundle_url(url); }

QWebEnginePage* OverlayPage::createWindow(WebWindowType) { return nullptr; }

void OverlayPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                           const QString& source) {
  // Page faults would otherwise vanish; ordinary console output stays out of the log.
  if (level != ErrorMessageLevel) return;
  log_warning("overlay page: " + source + ":" + QString::number(line) + ": " + message);
}

}  // namespace vantelo::layer
