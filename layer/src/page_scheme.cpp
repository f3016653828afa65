#include "page_scheme.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace vantelo::layer {
namespace {

constexpr char kScheme[] = "vantelo";
constexpr char kHost[] = "app";
// Resource prefix the build gives the bundle (layer/CMakeLists.txt).
constexpr char kResourceRoot[] = ":/pages";

QByteArray mime_type(const QString& path) {
  static const QHash<QString, QByteArray> types = {
      {"html", "text/html"}, {"js", "text/javascript"}, {"css", "text/css"},     {"svg", "image/svg+xml"},
      {"png", "image/png"},  {"woff", "font/woff"},     {"woff2", "font/woff2"}, {"json", "application/json"},
  };
  return types.value(QFileInfo(path).suffix().toLower(), "application/octet-stream");
}

}  // namespace

void register_page_scheme() {
  QWebEngineUrlScheme scheme(kScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
  // Chromium 87 refuses a LocalScheme page its own module scripts unless the
  // scheme may also load local content; the page loads nothing else.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                  QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
  QWebEngineUrlScheme::registerScheme(scheme);
}

QUrl overlay_page_url() {
  QUrl url;
  url.setScheme(kScheme);
  url.setHost(kHost);
  url.setPath("/overlay.html");
  return url;
}

bool is_bundle_url(const QUrl& url) { return url.scheme() == kScheme && url.host() == kHost; }

void PageSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (job->requestMethod() != "GET" || !is_bundle_url(url)) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  // cleanPath folds "." and ".." so that no path can leave the bundle root.
  const QString path = QDir::cleanPath("/" + url.path());
  QFile file(kResourceRoot + path);
  if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly)) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  auto* body = new QBuffer(job);
  body->setData(file.readAll());
  body->open(QIODevice::ReadOnly);
  job->reply(mime_type(path), body);
}

}  // namespace vantelo::layer
