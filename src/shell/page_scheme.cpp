#include "shell/page_scheme.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace vantelo::shell {
namespace {

// Resource prefix the build gives the bundle (see pages/CMakeLists.txt).
constexpr char kResourceRoot[] = ":/pages";

QByteArray mime_type(const QString& path) {
  static const QHash<QString, QByteArray> types = {
      {"html", "text/html"},    {"js", "text/javascript"},    {"css", "text/css"},
      {"svg", "image/svg+xml"}, {"png", "image/png"},         {"woff", "font/woff"},
      {"woff2", "font/woff2"},  {"json", "application/json"}, {"ico", "image/x-icon"},
  };
  return types.value(QFileInfo(path).suffix().toLower(), "application/octet-stream");
}

}  // namespace

void register_page_scheme() {
  QWebEngineUrlScheme scheme(kPageScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
  // Secure: the pages need a secure context for the clipboard and crypto.
  // CorsEnabled: module scripts are fetched in CORS mode.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                  QWebEngineUrlScheme::LocalScheme);
  QWebEngineUrlScheme::registerScheme(scheme);
}

QUrl page_url(const QString& page) {
  QUrl url;
  url.setScheme(kPageScheme);
  url.setHost(kPageHost);
  url.setPath("/" + page);
  return url;
}

bool is_bundle_url(const QUrl& url) { return url.scheme() == kPageScheme && url.host() == kPageHost; }

void PageSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (job->requestMethod() != "GET" || !is_bundle_url(url)) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  // cleanPath folds "." and ".." so that no path can leave the bundle root.
  QString path = QDir::cleanPath("/" + url.path());
  if (path == "/") path = "/index.html";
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

}  // namespace vantelo::shell
