#pragma once
// The guest's overlay: the overlay page on a layer surface covering one
// whole output, above everything, taking neither pointer nor keyboard.
#include <QObject>
#include <QPointer>
#include <memory>

class QScreen;
class QWebEngineProfile;
class QWebEngineView;

namespace vantelo::layer {

class OverlayPage;

class OverlaySurface final : public QObject {
  Q_OBJECT
 public:
  explicit OverlaySurface(QWebEngineProfile* profile, QObject* parent = nullptr);
  ~OverlaySurface() override;

  // Shows the overlay on `screen`, moving it there if it is up elsewhere.
  // `shown(true)` follows once the compositor has configured the surface and
  // the page has loaded, also when it was up there already.
  void show_on(QScreen* screen);
  // At once; the caller reports it.
  void hide();
  void deliver(const QString& name, const QString& payload_json);

 Q_SIGNALS:
  void shown(bool up);
  void failed(const QString& message);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void report_when_ready();

  std::unique_ptr<QWebEngineView> view_;
  OverlayPage* page_ = nullptr;
  QPointer<QScreen> screen_;
  bool loaded_ = false;
  bool exposed_ = false;
  bool reported_ = false;
};

}  // namespace vantelo::layer
