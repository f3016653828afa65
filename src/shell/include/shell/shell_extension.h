#pragma once
// Vantelo's GNOME Shell extension (docs/GNOME.md) as the layer session's
// other channel, beside the layer helper's pipe: on GNOME, which has no layer
// shell, the extension draws the overlay and reads the armed pointer inside
// the compositor, and binds the keys. The lines are the helper's; they travel
// as Send calls, and the extension's Report signals, taken only from the name
// that owns the session, go to the layer session as the helper's output does.
// The extension's name leaving the bus is the helper gone; its return opens a
// new session. UI thread only.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/burst_limit.h"
#include "core/gnome_extension.h"
#include "core/instance_protocol.h"
#include "platform/layer_outbox.h"
#include "platform/shell_protocol.h"

class QDBusServiceWatcher;

namespace vantelo::platform {
class LayerSession;
}

namespace vantelo::shell {

class ShellExtension final : public QObject {
  Q_OBJECT
 public:
  // What the shell on `bus` says of the extension, asked with a deadline of
  // `timeout_ms`; a shell that does not answer counts as no extension.
  static ExtensionState probe(const QDBusConnection& bus, int timeout_ms);

  // Writes the token to `token_folder` and opens a session as soon as the
  // extension is on the bus. `session` must outlive this object; `on_key`
  // runs for each bound key pressed, `on_keys_refused` with the reason when
  // the shell bound fewer keys than were offered.
  ShellExtension(platform::LayerSession& session, QDBusConnection bus, std::filesystem::path token_folder,
                 std::function<void(InstanceVerb)> on_key, std::function<void(const std::string&)> on_keys_refused);
  // Ends the session, so that the overlay goes with this process.
  ~ShellExtension() override;
  ShellExtension(const ShellExtension&) = delete;
  ShellExtension& operator=(const ShellExtension&) = delete;

  // One protocol line for the extension: sent while a session is open, kept
  // while one is being opened, dropped otherwise.
  void send(platform::layer::Outgoing line);
  // The keys as set_hotkeys registered them (canonical text): the host's arm
  // and pulse, or the guest's escape alone. The shell binds what it holds of
  // them together, now or once a session is open.
  void offer_keys(const std::string& arm, const std::optional<std::string>& pulse);

 private Q_SLOTS:
  void on_report(const QDBusMessage& message);

 private:
  void owner_changed(const QString& old_owner, const QString& new_owner);
  void open(const QString& owner);
  void opened(const QString& owner, const QDBusMessage& reply);
  void lose_session();
  void send_line(std::string line);
  void call(const QString& method, const QString& line);
  void send_keys();
  void handle_line(const std::string& line);
  void warn_limited(const std::string& message);

  platform::LayerSession& session_;
  QDBusConnection bus_;
  std::function<void(InstanceVerb)> on_key_;
  std::function<void(const std::string&)> on_keys_refused_;
  QDBusServiceWatcher* watcher_;
  std::optional<std::string> token_;
  // The unique name Report is taken from and lines go to: the owner an Open
  // is on its way to, then the one that answered it.
  QString owner_;
  bool open_ = false;
  // Lines for a session whose Open has not been answered yet: the extension
  // says it is ready before answering, and the layer session answers that at
  // once. Only the latest marks are kept, as for a helper that reads slowly.
  platform::layer::Outbox waiting_;
  bool given_up_ = false;
  platform::shell::KeyBindings keys_;
  bool keys_offered_ = false;
  BurstLimit warnings_;
};

}  // namespace vantelo::shell
