#pragma once
// Runs the layer helper (vantelo-layer), the Wayland program that owns the
// layer-shell surfaces, as a child process: lines to its standard input, its
// standard output cut into lines for the layer session, its standard error
// into the log. A helper that ends is started again after a growing wait, and
// given up on (the X11 roads from then on) when it keeps ending; one that
// cannot be started at all is given up on at once. UI thread only.
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>
#include <string>

#include "core/restart_backoff.h"
#include "platform/layer_protocol.h"

namespace vantelo::platform {
class LayerSession;
}

namespace vantelo::shell {

// VANTELO_LAYER_HELPER when set (the tests' fake helper), else vantelo-layer
// beside the running executable.
QString layer_helper_path();

class LayerHelper final : public QObject {
 public:
  // Starts `program` at once. `session` must outlive this object.
  LayerHelper(platform::LayerSession& session, QString program);
  // Asks the helper to quit, closes its input and waits a moment for it.
  ~LayerHelper() override;
  LayerHelper(const LayerHelper&) = delete;
  LayerHelper& operator=(const LayerHelper&) = delete;

  // Writes one protocol line; dropped while no helper runs.
  void send(const std::string& line);

 private:
  void start();
  void read_output();
  void read_log();
  void ended(int code, QProcess::ExitStatus status);
  void failed(QProcess::ProcessError error);
  void give_up(const std::string& why);

  platform::LayerSession& session_;
  QString program_;
  QProcess process_;
  QTimer restart_;
  platform::layer::LineSplitter output_;
  platform::layer::LineSplitter log_{4096};
  RestartBackoff backoff_;
  bool stopping_ = false;
};

}  // namespace vantelo::shell
