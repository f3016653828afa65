#pragma once
// The vantelo: scheme, serving the page bundle compiled into this helper
// under the same URLs the main program uses, so the overlay page and its
// module imports load unchanged.
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

namespace vantelo::layer {

// Before the application object exists.
void register_page_scheme();

QUrl overlay_page_url();
bool is_bundle_url(const QUrl& url);

class PageSchemeHandler final : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override;
};

}  // namespace vantelo::layer
