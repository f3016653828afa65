/*
 * Runs a session with a GNOME Shell extension over the session D-Bus. probe asks the shell's
 * Extensions interface about the extension's uuid and derives an ExtensionState from the answer.
 * ShellExtension writes a token file, watches the extension's bus name, and calls Open with the
 * token whenever an owner appears. Lines sent while Open is pending are queued and flushed once it
 * succeeds, followed by any keys offered so far. Report signals are decoded as key presses or
 * key-binding reports, and anything else goes to the layer session. An AccessDenied answer or a
 * failed token write gives up for good; other failures wait for the next owner.
 */
#include "shell/shell_extension.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QVariantMap>

#include "core/shell_token.h"
#include "log/log.h"
#include "platform/layer_session.h"

namespace vantelo::shell {
namespace {

const QString kShellService = QStringLiteral("org.gnome.Shell");
const QString kShellPath = QStringLiteral("/org/gnome/Shell");
const QString kExtensionsInterface = QStringLiteral("org.gnome.Shell.Extensions");
const QString kService = QStringLiteral("org.vantelo.Shell");
const QString kPath = QStringLiteral("/org/vantelo/Shell");
const QString kInterface = QStringLiteral("org.vantelo.Shell1");
// Bounds how long the destructor blocks on Close.
constexpr int kCloseMs = 1000;

void log_shell(logging::Level level, const std::string& message) {
  logging::write(level, logging::kPlatformTarget, "GNOME Shell extension: " + message);
}

// The return after the switch covers a value outside the three enumerators, which falls back to
// arm.
InstanceVerb verb_of(platform::shell::KeyAction action) {
  switch (action) {
    case platform::shell::KeyAction::arm: return InstanceVerb::arm;
    case platform::shell::KeyAction::pulse: return InstanceVerb::pulse;
    case platform::shell::KeyAction::escape: return InstanceVerb::escape;
  }
  return InstanceVerb::arm;
}

// Gives nothing when the key is absent or its value does not convert to a double, so a state that
// cannot be read stays unset rather than becoming 0.
std::optional<double> number_in(const QVariantMap& info, const char* key) {
  const QVariant value = info.value(QString::fromLatin1(key));
  bool ok = false;
  const double number = value.toDouble(&ok);
  if (!value.isValid() || !ok) return std::nullopt;
  return number;
}

}  // namespace

// Blocks for up to timeout_ms. A missing bus, an error reply or a reply without arguments all
// count as missing, not as an error to the caller.
ExtensionState ShellExtension::probe(const QDBusConnection& bus, int timeout_ms) {
  if (!bus.isConnected()) return ExtensionState::missing;
  QDBusMessage ask = QDBusMessage::createMethodCall(kShellService, kShellPath, kExtensionsInterface,
                                                    QStringLiteral("GetExtensionInfo"));
  ask << QString::fromLatin1(kGnomeExtensionUuid);
  const QDBusMessage reply = bus.call(ask, QDBus::Block, timeout_ms);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    log_shell(logging::Level::warn, "the shell did not say whether it is there: " + reply.errorMessage().toStdString());
    return ExtensionState::missing;
  }
  const QVariantMap info = qdbus_cast<QVariantMap>(reply.arguments().first());
  ExtensionInfo read;
  // An empty map is the shell's answer for a uuid it does not know. Enabled stays unset when the
  // shell leaves that key out.
  read.installed = !info.isEmpty();
  if (const QVariant enabled = info.value(QStringLiteral("enabled")); enabled.isValid())
    read.enabled = enabled.toBool();
  read.state = number_in(info, "state");
  return extension_state(read);
}

// When the token cannot be written, given_up_ is set and the owner signal is never connected, so
// no session is ever attempted.
ShellExtension::ShellExtension(platform::LayerSession& session, QDBusConnection bus, std::filesystem::path token_folder,
                               std::function<void(InstanceVerb)> on_key,
                               std::function<void(const std::string&)> on_keys_refused)
    : session_(session),
      bus_(std::move(bus)),
      on_key_(std::move(on_key)),
      on_keys_refused_(std::move(on_keys_refused)),
      watcher_(new QDBusServiceWatcher(kService, bus_, QDBusServiceWatcher::WatchForOwnerChange, this)) {
  auto token = write_shell_token(token_folder);
  if (!token) {
    // Without the file the extension can open no session for anyone.
    log_shell(logging::Level::error, token.error());
    given_up_ = true;
    session_.on_helper_abandoned();
    return;
  }
  token_ = token.value();
  connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString& old_owner, const QString& new_owner) {
            owner_changed(old_owner, new_owner);
          });
  // If the extension already owns its name, it is opened now. Otherwise the watcher's owner change
  // opens it later.
  const QString owner = bus_.interface()->serviceOwner(kService).value();
  if (owner.isEmpty())
    log_shell(logging::Level::info, "waiting for it on the session bus");
  else
    open(owner);
}

ShellExtension::~ShellExtension() {
  // Only an open session is closed, and the blocking call is bounded by kCloseMs.
  if (!open_) return;
  // The extension also ends the session when this process leaves the bus;
  // closing first hides the overlay at once rather than when the bus notices.
  QDBusMessage close = QDBusMessage::createMethodCall(owner_, kPath, kInterface, QStringLiteral("Close"));
  bus_.call(close, QDBus::Block, kCloseMs);
}

// A handover from one owner to another first loses the old session, then opens with the new owner.
// Owner changes that do not involve the current owner are ignored, and nothing reopens after
// giving up.
void ShellExtension::owner_changed(const QString& old_owner, const QString& new_owner) {
  if (!old_owner.isEmpty() && old_owner == owner_) {
    log_shell(logging::Level::warn, "left the session bus; the overlay is an X window again until it is back");
    lose_session();
  }
  if (!new_owner.isEmpty() && owner_.isEmpty() && !given_up_) open(new_owner);
}

// owner_ is set before the reply arrives, so send() queues lines instead of dropping them. The
// lambda compares against the captured owner to discard answers meant for a replaced owner.
void ShellExtension::open(const QString& owner) {
  owner_ = owner;
  // Listening before the call: the extension says it is ready as soon as it
  // has opened, which may be before its answer to Open reaches us.
  if (!bus_.connect(owner_, kPath, kInterface, QStringLiteral("Report"), this, SLOT(on_report(QDBusMessage))))
    log_shell(logging::Level::warn, "cannot listen for its reports: " + bus_.lastError().message().toStdString());
  QDBusMessage call = QDBusMessage::createMethodCall(owner_, kPath, kInterface, QStringLiteral("Open"));
  call << QString::fromStdString(*token_);
  auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(pending, &QDBusPendingCallWatcher::finished, this, [this, owner, pending] {
    pending->deleteLater();
    if (owner != owner_) return;  // that owner left meanwhile
    opened(owner, pending->reply());
  });
}

// On failure, owner_ is cleared so that the next owner change retries. On success, queued lines go
// out in their order before the keys.
void ShellExtension::opened(const QString& owner, const QDBusMessage& reply) {
  if (reply.type() != QDBusMessage::ReplyMessage) {
    const std::string why = reply.errorName().toStdString() + ": " + reply.errorMessage().toStdString();
    bus_.disconnect(owner_, kPath, kInterface, QStringLiteral("Report"), this, SLOT(on_report(QDBusMessage)));
    owner_.clear();
    waiting_.clear();
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.AccessDenied")) {
      // Another process holds the session, or the token is not ours: asking
      // again would get the same answer.
      log_shell(logging::Level::error,
                "refused the session (" + why + "); the overlay stays an X window and the keys work in X windows only");
      given_up_ = true;
      session_.on_helper_abandoned();
    } else {
      log_shell(logging::Level::warn, "cannot open a session: " + why + "; trying again when it is back on the bus");
    }
    return;
  }
  // The version is 0 when the reply carries no first argument.
  const uint version = reply.arguments().value(0).toUInt();
  log_shell(logging::Level::info, "session open (version " + std::to_string(version) + ") with " + owner.toStdString());
  open_ = true;
  while (!waiting_.empty()) send_line(waiting_.pop());
  if (keys_offered_) send_keys();
}

// given_up_ is left alone, so the next owner to appear reopens a session.
void ShellExtension::lose_session() {
  bus_.disconnect(owner_, kPath, kInterface, QStringLiteral("Report"), this, SLOT(on_report(QDBusMessage)));
  owner_.clear();
  open_ = false;
  waiting_.clear();
  session_.on_helper_gone();
}

// A line is sent at once while the session is open. It is queued while Open is pending, and
// silently dropped when no owner is known.
void ShellExtension::send(platform::layer::Outgoing line) {
  if (open_)
    send_line(std::move(line.line));
  else if (!owner_.isEmpty())
    waiting_.push(std::move(line));
}

void ShellExtension::send_line(std::string line) {
  // The helper's lines end in a line feed; a Send carries one line without.
  if (!line.empty() && line.back() == '\n') line.pop_back();
  call(QStringLiteral("Send"), QString::fromStdString(line));
}

// The call is fire-and-forget. Only failures come back, and they are rate-limited through
// warn_limited.
void ShellExtension::call(const QString& method, const QString& line) {
  QDBusMessage message = QDBusMessage::createMethodCall(owner_, kPath, kInterface, method);
  message << line;
  auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
  connect(pending, &QDBusPendingCallWatcher::finished, this, [this, pending, method] {
    pending->deleteLater();
    if (pending->isError()) warn_limited(method.toStdString() + " failed: " + pending->error().message().toStdString());
  });
}

// With a pulse, the two keys are arm and pulse. Without one, the single key is stored as escape.
// keys_offered_ makes a later or reopened session send them again.
void ShellExtension::offer_keys(const std::string& arm, const std::optional<std::string>& pulse) {
  if (pulse) {
    keys_.arm = arm;
    keys_.pulse = *pulse;
  } else {
    keys_.escape = arm;
  }
  keys_offered_ = true;
  if (open_) send_keys();
}

void ShellExtension::send_keys() {
  call(QStringLiteral("Send"), QString::fromStdString(platform::shell::keys_line(keys_)));
}

// Reports are accepted only from the current owner. After lose_session, owner_ is empty, so late
// signals are ignored.
void ShellExtension::on_report(const QDBusMessage& message) {
  // A signal of the same name from anyone else is not the extension's.
  if (message.service() != owner_ || message.arguments().isEmpty()) return;
  handle_line(message.arguments().first().toString().toStdString());
}

// A line is tried first as a key press, then as a key-binding report, and only then handed to the
// layer session, which returns a reason when it cannot read it.
void ShellExtension::handle_line(const std::string& line) {
  const platform::shell::KeysMessage keys = platform::shell::decode_keys_report(line);
  if (const auto* pressed = std::get_if<platform::shell::KeyPressed>(&keys)) {
    if (on_key_) on_key_(verb_of(pressed->action));
    return;
  }
  if (const auto* report = std::get_if<platform::shell::KeysReport>(&keys)) {
    if (auto refusal = platform::shell::keys_refusal(*report, keys_)) {
      log_shell(logging::Level::warn, "keys not bound: " + *refusal);
      if (on_keys_refused_) on_keys_refused_(*refusal);
    } else {
      log_shell(logging::Level::info, "keys bound: " + std::to_string(report->bound.size()));
    }
    return;
  }
  if (auto reason = session_.on_line(line)) warn_limited("unreadable report: " + *reason);
}

void ShellExtension::warn_limited(const std::string& message) {
  // BurstLimit decides whether this occurrence is shown, which keeps a stream of failed calls from
  // flooding the log.
  if (warnings_.occurred(BurstLimit::Clock::now()).show) log_shell(logging::Level::warn, message);
}

}  // namespace vantelo::shell
