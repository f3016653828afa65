#pragma once
// Serves the embedded page bundle at vantelo://app/ from the executable's
// resources. Only files of the bundle exist; everything else is not found.
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

namespace vantelo::shell {

inline constexpr char kPageScheme[] = "vantelo";
inline constexpr char kPageHost[] = "app";

// Must run before the QApplication is created.
void register_page_scheme();

// vantelo://app/{page}
QUrl page_url(const QString& page);

// Whether `url` points into the bundle (navigation elsewhere is refused).
bool is_bundle_url(const QUrl& url);

class PageSchemeHandler final : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override;
};

}  // namespace vantelo::shell
