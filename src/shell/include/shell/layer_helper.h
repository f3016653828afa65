#pragma once
// Runs the layer helper (vantelo-layer), the Wayland program that owns the
// layer-shell surfaces, as a child process: lines to its standard input, its
// standard output cut into lines for the layer session, its standard error
// into the log. A helper that ends is started again after a growing wait, and
// given up on (the X11 roads from then on) when it keeps ending; one that
// cannot be started at all is given up on at once.
//
// A helper is a program of its own that can go wrong, and none of that may
// cost this process its memory, its log or its UI thread:
// - it starts with the three standard streams only, an environment of its
//   own (platform/helper_environment.h), and dies with this process;
// - lines for a helper that reads slowly wait in a bounded outbox that keeps
//   only the latest state of the marks (platform/layer_outbox.h); one that
//   reads nothing for kStuckAfter while lines wait is stopped and restarted;
// - unreadable lines from it are logged at a limited rate, and one that
//   sends nothing but them (kGarbageRun in a row) is stopped and restarted.
// UI thread only.
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>
#include <chrono>
#include <optional>
#include <string>

#include "core/burst_limit.h"
#include "core/restart_backoff.h"
#include "platform/layer_outbox.h"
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
  // How long a helper may leave its input unread while lines wait for it.
  static constexpr std::chrono::seconds kStuckAfter{5};
  // Unreadable lines in a row after which a helper is taken for broken.
  static constexpr int kGarbageRun = 100;
  // Bytes handed to the pipe and not yet read by the helper; more lines
  // wait in the outbox, where newer ones can replace them.
  static constexpr qint64 kInFlight = 64 * 1024;

  // Starts `program` at once. `session` must outlive this object.
  LayerHelper(platform::LayerSession& session, QString program);
  // Asks the helper to quit, closes its input and waits a moment for it.
  ~LayerHelper() override;
  LayerHelper(const LayerHelper&) = delete;
  LayerHelper& operator=(const LayerHelper&) = delete;

  // Queues one protocol line; dropped while no helper runs.
  void send(platform::layer::Outgoing line);

 private:
  void start();
  // Hands waiting lines to the pipe while it has room, and watches for a
  // helper that stops reading.
  void flush();
  // The helper took some of its input.
  void wrote();
  void stuck();
  void read_output();
  void read_log();
  // An unreadable line: logged at a limited rate; false once the helper is
  // taken for broken.
  bool unreadable(const std::string& reason);
  void say_held_back();
  void stop_broken(const std::string& why);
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

  // This run of the helper.
  platform::layer::Outbox outbox_;
  std::size_t dropped_ = 0;  // lines that gave way to newer ones
  bool said_behind_ = false;
  QTimer stuck_;
  int garbage_run_ = 0;
  std::optional<std::string> broken_;  // why it was stopped

  BurstLimit unreadable_;
  QTimer held_back_;
};

}  // namespace vantelo::shell
