/*
 * Offers the app's arm, pulse and escape shortcuts to the desktop's GlobalShortcuts portal over
 * D-Bus, and turns the portal's Activated signals into InstanceVerb calls. offer_keys records the
 * preferred triggers and drives a small state machine: create a session first, then bind once the
 * session's Response arrives. Every portal call goes through request(), which watches the matching
 * Request object for its single Response, and on_response advances the state. A new offer made
 * while a request is pending waits for that Response and is then bound.
 */
#include "shell/portal_shortcuts.h"

#include <QDBusArgument>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QList>

#include "log/log.h"
#include "platform/shortcut.h"

namespace {

// One entry of BindShortcuts' a(sa{sv}).
struct PortalShortcut {
  QString id;
  QVariantMap properties;
};

// Writes a shortcut as the (sa{sv}) structure that BindShortcuts expects in its list.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
  argument.beginStructure();
  argument << shortcut.id << shortcut.properties;
  argument.endStructure();
  return argument;
}

// Reads the same structure back, as when the shortcuts list of a Response is cast to
// QList<PortalShortcut>.
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
  argument.beginStructure();
  argument >> shortcut.id >> shortcut.properties;
  argument.endStructure();
  return argument;
}

}  // namespace

Q_DECLARE_METATYPE(PortalShortcut)

namespace vantelo::shell {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
// Each blocking portal call waits at most 5 s.
constexpr int kCallMs = 5000;

struct Offered {
  InstanceVerb verb;
  const char* id;
  const char* description;
};
// The order must match the triggers array in bind(): arm, pulse, escape.
constexpr Offered kShortcuts[] = {
    {InstanceVerb::arm, "arm", "Arm or disarm pointing"},
    {InstanceVerb::pulse, "pulse", "Pulse where you point"},
    {InstanceVerb::escape, "escape", "Close the overlay and leave the room (guest)"},
};

void log_portal(logging::Level level, const std::string& message) {
  logging::write(level, logging::kPlatformTarget, "desktop shortcuts: " + message);
}

QString trigger_of(const std::string& text) {
  const auto shortcut = platform::parse_shortcut(text);
  // Text that does not parse gives an empty trigger, and bind() then leaves preferred_trigger out.
  return shortcut ? QString::fromStdString(platform::portal_trigger(*shortcut)) : QString();
}

// A handle the portal answers as a string or an object path.
QString path_in(const QVariant& value) {
  if (value.canConvert<QDBusObjectPath>()) return value.value<QDBusObjectPath>().path();
  return value.toString();
}

}  // namespace

// Probes by reading the interface's version property. No connection, an error, a timeout or
// version 0 all count as not offered.
bool PortalShortcuts::offered(const QDBusConnection& bus, int timeout_ms) {
  if (!bus.isConnected()) return false;
  QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
  get << kInterface << QStringLiteral("version");
  const QDBusMessage reply = bus.call(get, QDBus::Block, timeout_ms);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  // Properties.Get answers a variant wrapped in QDBusVariant, so it is unwrapped before the
  // version is read.
  return reply.arguments().first().value<QDBusVariant>().variant().toUInt() >= 1;
}

PortalShortcuts::PortalShortcuts(QDBusConnection bus, std::function<void(InstanceVerb)> on_activated)
    : bus_(std::move(bus)), on_activated_(std::move(on_activated)) {
  qDBusRegisterMetaType<PortalShortcut>();
  qDBusRegisterMetaType<QList<PortalShortcut>>();
  // Activated is subscribed once for the object's lifetime; on_activated filters by session.
  if (!bus_.connect(kService, kPath, kInterface, QStringLiteral("Activated"), this, SLOT(on_activated(QDBusMessage))))
    log_portal(logging::Level::warn, "cannot listen for activations: " + bus_.lastError().message().toStdString());
}

void PortalShortcuts::offer_keys(const std::string& arm, const std::optional<std::string>& pulse) {
  // With a pulse key, the first key is the arm trigger. Without one, the single key becomes the
  // escape trigger and arm and pulse keep their earlier values.
  if (pulse) {
    arm_ = trigger_of(arm);
    pulse_ = trigger_of(*pulse);
  } else {
    escape_ = trigger_of(arm);
  }
  switch (step_) {
    case Step::idle: create_session(); break;
    case Step::creating: break;  // binds once the session is there
    case Step::bound_or_binding:
      // A request is still awaiting its Response, so this bind waits for on_response to run it.
      if (!watched_request_.isEmpty())
        bind_waiting_ = true;
      else
        bind();
      break;
  }
}

void PortalShortcuts::create_session() {
  QVariantMap options;
  options.insert(QStringLiteral("session_handle_token"), QStringLiteral("vantelo"));
  step_ = Step::creating;
  // A failed call returns to idle, so the next offer_keys tries a session again.
  if (!request(QStringLiteral("CreateSession"), {}, options)) step_ = Step::idle;
}

void PortalShortcuts::bind() {
  const QString offer = arm_ + '|' + pulse_ + '|' + escape_;
  // For example, arm "A", no pulse and escape "B" make "A||B"; an offer equal to the last bound
  // one sends nothing.
  if (offer == bound_offer_) return;
  QList<PortalShortcut> shortcuts;
  const QString triggers[] = {arm_, pulse_, escape_};
  for (size_t i = 0; i < std::size(kShortcuts); ++i) {
    QVariantMap properties;
    properties.insert(QStringLiteral("description"), QString::fromUtf8(kShortcuts[i].description));
    if (!triggers[i].isEmpty()) properties.insert(QStringLiteral("preferred_trigger"), triggers[i]);
    shortcuts.append({QString::fromUtf8(kShortcuts[i].id), properties});
  }
  bound_offer_ = offer;
  // No parent window: ours is an X window, which a Wayland portal cannot name.
  request(QStringLiteral("BindShortcuts"),
          {QVariant::fromValue(QDBusObjectPath(session_)), QVariant::fromValue(shortcuts), QString()}, {});
}

bool PortalShortcuts::request(const QString& method, QList<QVariant> args, QVariantMap options) {
  // Tokens count up per object: vantelo1, vantelo2 and so on.
  const QString token = QStringLiteral("vantelo%1").arg(++tokens_);
  options.insert(QStringLiteral("handle_token"), token);
  // The Response may come before the call's reply, so the request's path is
  // watched before the call, as the portal documents it.
  QString sender = bus_.baseService().mid(1);
  sender.replace('.', '_');
  watch_request(kPath + QStringLiteral("/request/") + sender + '/' + token);
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
  args.append(options);
  call.setArguments(args);
  const QDBusMessage reply = bus_.call(call, QDBus::Block, kCallMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    log_portal(logging::Level::warn, method.toStdString() + " failed: " + reply.errorMessage().toStdString());
    // The call failed, so no Response will come; nothing stays watched.
    watch_request({});
    return false;
  }
  // An older portal names the request its own way.
  watch_request(path_in(reply.arguments().first()));
  return true;
}

void PortalShortcuts::watch_request(const QString& path) {
  const QString request_interface = QStringLiteral("org.freedesktop.portal.Request");
  // Repeating the same path does nothing. The old path is disconnected before the new one
  // connects, so at most one request is watched.
  if (path == watched_request_) return;
  if (!watched_request_.isEmpty())
    bus_.disconnect(kService, watched_request_, request_interface, QStringLiteral("Response"), this,
                    SLOT(on_response(uint, QVariantMap)));
  watched_request_ = path;
  if (!path.isEmpty())
    bus_.connect(kService, path, request_interface, QStringLiteral("Response"), this,
                 SLOT(on_response(uint, QVariantMap)));
}

void PortalShortcuts::on_response(uint code, const QVariantMap& results) {
  // A request answers once, so watching stops before anything else.
  watch_request({});
  if (step_ == Step::creating) {
    session_ = path_in(results.value(QStringLiteral("session_handle")));
    // Both a refusal and a success without a handle leave the session unusable.
    if (code != 0 || session_.isEmpty()) {
      log_portal(logging::Level::warn, "the portal refused a session (response " + std::to_string(code) + ")");
      step_ = Step::idle;
      return;
    }
    step_ = Step::bound_or_binding;
    bind();
    return;
  }
  if (code == 0) {
    // The desktop answers with the shortcuts it bound; KDE Plasma 5.27 was
    // seen to accept and bind none for an app it cannot name.
    const auto bound = qdbus_cast<QList<PortalShortcut>>(results.value(QStringLiteral("shortcuts")));
    log_portal(logging::Level::info, "offered arm=" + arm_.toStdString() + " pulse=" + pulse_.toStdString() +
                                         " escape=" + escape_.toStdString() + "; the desktop bound " +
                                         std::to_string(bound.size()));
  } else {
    // Cancelled in the desktop's dialog: the keys stay as the desktop has them.
    log_portal(logging::Level::warn, "binding not accepted (response " + std::to_string(code) + ")");
  }
  // Replays the offer that arrived while this request was pending.
  if (bind_waiting_) {
    bind_waiting_ = false;
    bind();
  }
}

void PortalShortcuts::on_activated(const QDBusMessage& message) {
  const QList<QVariant> args = message.arguments();
  // Needs both the session handle and the shortcut id; signals for any other session are ignored.
  if (args.size() < 2 || session_.isEmpty() || path_in(args.at(0)) != session_) return;
  const QString id = args.at(1).toString();
  for (const auto& shortcut : kShortcuts)
    if (id == QLatin1String(shortcut.id)) {
      // Ids not in kShortcuts fall through and are ignored.
      if (on_activated_) on_activated_(shortcut.verb);
      return;
    }
}

}  // namespace vantelo::shell
