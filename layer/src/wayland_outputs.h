#pragma once
// The compositor's outputs as it names them, read on a Wayland connection of
// our own (Qt's screens carry neither the real scale nor every change), and
// whether it offers wlr-layer-shell.
#include <QObject>
#include <QSocketNotifier>
#include <memory>
#include <string>
#include <vector>

#include "core/result.h"
#include "protocol.h"

struct wl_display;
struct wl_registry;
struct zxdg_output_manager_v1;

namespace vantelo::layer {

struct OutputState;

class WaylandOutputs final : public QObject {
  Q_OBJECT
 public:
  explicit WaylandOutputs(QObject* parent = nullptr);
  ~WaylandOutputs() override;

  // Connects to the compositor of WAYLAND_DISPLAY and reads its globals and
  // outputs before returning.
  Status start();
  // Follows changes from then on; needs the application object.
  void watch();

  bool has_layer_shell() const { return layer_shell_; }
  std::vector<OutputInfo> outputs() const;

 Q_SIGNALS:
  // The list differs from the one last signalled (or read after start).
  void changed();
  // The compositor closed the connection.
  void lost(const QString& reason);

 private:
  friend struct OutputCallbacks;
  void add_output(unsigned global, unsigned version);
  void remove_global(unsigned global);
  void watch_xdg(OutputState& output);
  void committed();
  void dispatch();
  void dispatch_pending();

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  zxdg_output_manager_v1* xdg_manager_ = nullptr;
  unsigned xdg_version_ = 0;
  bool layer_shell_ = false;
  bool started_ = false;
  std::vector<std::unique_ptr<OutputState>> outputs_;
  std::vector<OutputInfo> last_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace vantelo::layer
