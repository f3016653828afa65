#pragma once
// What this desktop session offers, found once at start-up: X11 or Wayland,
// and on Wayland whether the desktop portal binds global shortcuts (then it
// is used for the keys, besides the X grabs that still reach X windows). On
// GNOME, Vantelo's Shell extension binds the keys instead when it runs.
#include <functional>
#include <memory>
#include <optional>

#include "core/instance_protocol.h"
#include "core/services.h"

namespace vantelo::shell {

class PortalShortcuts;
class ShellExtension;

class QtDesktopHost final : public DesktopHost {
 public:
  // `act` runs each shortcut the desktop reports, on the UI thread;
  // `layer_shell` says whether the overlay has a layer of its own yet;
  // `gnome_extension` is the Shell extension's state on GNOME under Wayland,
  // and `extension` its session while it runs (it then takes the keys).
  QtDesktopHost(std::function<void(InstanceVerb)> act, std::function<std::optional<bool>()> layer_shell,
                std::optional<ExtensionState> gnome_extension = std::nullopt, ShellExtension* extension = nullptr);
  ~QtDesktopHost() override;

  Facts facts() const override;
  void offer_keys(const std::string& arm, const std::optional<std::string>& pulse) override;

 private:
  Facts facts_;
  std::function<std::optional<bool>()> layer_shell_;
  std::unique_ptr<PortalShortcuts> portal_;
  ShellExtension* extension_;
};

}  // namespace vantelo::shell
