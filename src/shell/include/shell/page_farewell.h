#pragma once
// Lets the control page say goodbye before the app ends. Closing the control
// window (or a request to end from outside, which closes it) would otherwise
// tear the page down under its room connection, which the relay then sees end
// with the browser's "going away"; instead the page is asked to close first,
// which runs its pagehide handler (the room left with a normal close, as the
// Stop button does), and only then does the close go on. Bounded: a page
// that does not answer within kWait closes all the same.
#include <QObject>
#include <chrono>

class QWebEngineView;

namespace vantelo::shell {

class PageFarewell final : public QObject {
 public:
  static constexpr std::chrono::milliseconds kWait{2000};

  // Watches `window`'s close requests; `window` must outlive this object.
  explicit PageFarewell(QWebEngineView& window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWebEngineView& window_;
  bool said_ = false;
};

}  // namespace vantelo::shell
