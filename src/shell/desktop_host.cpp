#include "shell/desktop_host.h"

#include <QDBusConnection>
#include <utility>

#include "core/desktop_session.h"
#include "log/log.h"
#include "shell/portal_shortcuts.h"
#include "shell/shell_extension.h"

namespace vantelo::shell {
namespace {

// The portal may be started on demand by the bus; past this the desktop is
// taken to have none, and start-up goes on.
constexpr int kPortalAskMs = 3000;

}  // namespace

QtDesktopHost::QtDesktopHost(std::function<void(InstanceVerb)> act, std::function<std::optional<bool>()> layer_shell,
                             std::optional<ExtensionState> gnome_extension, ShellExtension* extension)
    : layer_shell_(std::move(layer_shell)), extension_(extension) {
  facts_.wayland = current_desktop_session() == DesktopSession::wayland;
  facts_.gnome_extension = gnome_extension;
  // In an X11 session the X grabs reach every window; the portal is not asked.
  // Nor is it where the extension binds the keys: both would fire each key.
  if (!facts_.wayland || extension_) return;
  const QDBusConnection bus = QDBusConnection::sessionBus();
  facts_.portal_shortcuts = PortalShortcuts::offered(bus, kPortalAskMs);
  logging::write(logging::Level::info, logging::kPlatformTarget,
                 std::string("Wayland session; desktop portal shortcuts ") +
                     (facts_.portal_shortcuts ? "offered" : "not offered"));
  if (facts_.portal_shortcuts) portal_ = std::make_unique<PortalShortcuts>(bus, std::move(act));
}

QtDesktopHost::~QtDesktopHost() = default;

DesktopHost::Facts QtDesktopHost::facts() const {
  Facts facts = facts_;
  // Only a Wayland session has a helper to ask; X11 needs no layer.
  if (facts.wayland && layer_shell_) facts.layer_shell = layer_shell_();
  return facts;
}

void QtDesktopHost::offer_keys(const std::string& arm, const std::optional<std::string>& pulse) {
  if (extension_) extension_->offer_keys(arm, pulse);
  if (portal_) portal_->offer_keys(arm, pulse);
}

}  // namespace vantelo::shell
