#pragma once
// The desktop portal's global shortcuts (org.freedesktop.portal.GlobalShortcuts,
// version 1), for Wayland sessions: there the window system's key grabs reach
// only X windows, and the desktop itself binds keys for everything. Vantelo
// asks for three shortcuts, arm, pulse and escape, offering the keys the
// control page registered as the preferred triggers; the desktop shows its
// own dialog, and the user's choice there wins. Each activation becomes the
// same action as `vantelo --arm` and the others.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <string>

#include "core/instance_protocol.h"

namespace vantelo::shell {

class PortalShortcuts final : public QObject {
  Q_OBJECT
 public:
  // Whether the portal on `bus` offers the interface, asked with a deadline
  // of `timeout_ms` (the portal may be started on demand).
  static bool offered(const QDBusConnection& bus, int timeout_ms);

  PortalShortcuts(QDBusConnection bus, std::function<void(InstanceVerb)> on_activated);

  // The keys as set_hotkeys registered them (canonical text): the host's arm
  // and pulse, or the guest's escape alone. Binds when the triggers to offer
  // change.
  void offer_keys(const std::string& arm, const std::optional<std::string>& pulse);

 private Q_SLOTS:
  void on_response(uint code, const QVariantMap& results);
  // Activated(o session, s id, t timestamp, a{sv} options), read from the
  // message itself: whatever a portal sends, a wrong argument only ignores it.
  void on_activated(const QDBusMessage& message);

 private:
  enum class Step { idle, creating, bound_or_binding };
  void create_session();
  void bind();
  // Calls `method` with `args`, whose options carry a fresh handle token, and
  // routes the request's Response to on_response.
  bool request(const QString& method, QList<QVariant> args, QVariantMap options);
  void watch_request(const QString& path);

  QDBusConnection bus_;
  std::function<void(InstanceVerb)> on_activated_;
  Step step_ = Step::idle;
  QString session_;
  QString watched_request_;
  int tokens_ = 0;
  // Preferred triggers, in portal syntax; empty while unknown.
  QString arm_, pulse_, escape_;
  // What the last bind offered, to bind again only on a change.
  QString bound_offer_;
  bool bind_waiting_ = false;
};

}  // namespace vantelo::shell
