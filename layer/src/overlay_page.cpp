/*
 * Builds the overlay's web page. A QWebChannel exposes a PageHost as "host", and an injected
 * script carries qwebchannel.js plus the early handshake. The page has a transparent background,
 * and overrides keep it on bundle URLs, open no windows and log only error-level console messages.
 * deliver becomes the host's emitted signal, which reaches the page's listeners over the channel.
 */
#include "overlay_page.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "log.h"
#include "page_scheme.h"

namespace vantelo::layer {
namespace {

// As in the main program: the channel's handshake starts as the document is
// created, and the page's bridge module takes the host object from this promise.
constexpr char kEarlyHandshake[] = R"(
if (window.qt && window.qt.webChannelTransport && typeof QWebChannel === 'function') {
  window.__vanteloHostReady = new Promise((resolve) =>
    new QWebChannel(window.qt.webChannelTransport, (channel) => resolve(channel.objects.host)));
}
)";

QWebEngineScript web_channel_script() {
  QFile file(":/qtwebchannel/qwebchannel.js");
  // If the resource cannot be opened, the script is empty: no handshake runs and
  // __vanteloHostReady is never set.
  const QString source = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) + kEarlyHandshake : "";
  QWebEngineScript script;
  script.setName("qwebchannel");
  script.setSourceCode(source);
  // Injected at document creation into the main world, so the promise exists before the page's own
  // scripts run and is visible to them.
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  return script;
}

}  // namespace

QString PageHost::invoke(const QString& name, const QString&) {
  // Compact JSON naming the command, whatever the arguments.
  const QJsonObject answer{{"error", "command not found: " + name}};
  return QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

OverlayPage::OverlayPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent), host_(new PageHost(this)) {
  auto* channel = new QWebChannel(this);
  channel->registerObject("host", host_);
  setWebChannel(channel);
  scripts().insert(web_channel_script());
  setBackgroundColor(Qt::transparent);
}

void OverlayPage::deliver(const QString& name, const QString& payload_json) {
  Q_EMIT host_->emitted(name, payload_json);
}

// Navigation to anything outside the bundle's scheme and host is refused, in any frame.
bool OverlayPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) { return is_bundle_url(url); }

// Returning null refuses every new window the page asks for.
QWebEnginePage* OverlayPage::createWindow(WebWindowType) { return nullptr; }

void OverlayPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                           const QString& source) {
  // Page faults would otherwise vanish; ordinary console output stays out of the log.
  if (level != ErrorMessageLevel) return;
  log_warning("overlay page: " + source + ":" + QString::number(line) + ": " + message);
}

}  // namespace vantelo::layer
