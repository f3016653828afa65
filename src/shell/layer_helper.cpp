#include "shell/layer_helper.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcessEnvironment>

#include "log/log.h"
#include "platform/layer_session.h"

namespace vantelo::shell {

QString layer_helper_path() {
  const QString given = qEnvironmentVariable("VANTELO_LAYER_HELPER");
  if (!given.isEmpty()) return given;
  return QDir(QCoreApplication::applicationDirPath()).filePath("vantelo-layer");
}

LayerHelper::LayerHelper(platform::LayerSession& session, QString program)
    : session_(session), program_(std::move(program)) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // The helper is a native Wayland client whatever this process was told,
  // and the pages' remote debugging port is this process's alone.
  environment.insert("QT_QPA_PLATFORM", "wayland");
  environment.remove("QTWEBENGINE_REMOTE_DEBUGGING");
  process_.setProcessEnvironment(environment);
  process_.setProgram(program_);
  connect(&process_, &QProcess::readyReadStandardOutput, this, &LayerHelper::read_output);
  connect(&process_, &QProcess::readyReadStandardError, this, &LayerHelper::read_log);
  connect(&process_, &QProcess::finished, this, &LayerHelper::ended);
  connect(&process_, &QProcess::errorOccurred, this, &LayerHelper::failed);
  restart_.setSingleShot(true);
  connect(&restart_, &QTimer::timeout, this, &LayerHelper::start);
  start();
}

LayerHelper::~LayerHelper() {
  stopping_ = true;
  restart_.stop();
  if (process_.state() == QProcess::NotRunning) return;
  send(platform::layer::quit_line());
  process_.closeWriteChannel();
  if (!process_.waitForFinished(2000)) {
    process_.kill();
    process_.waitForFinished(1000);
  }
}

void LayerHelper::start() {
  if (stopping_) return;
  output_ = platform::layer::LineSplitter();
  log_ = platform::layer::LineSplitter(4096);
  logging::info("layer: starting " + program_.toStdString());
  backoff_.started(RestartBackoff::Clock::now());
  process_.start();
}

void LayerHelper::send(const std::string& line) {
  if (process_.state() != QProcess::Running) return;
  process_.write(line.data(), qint64(line.size()));
}

void LayerHelper::read_output() {
  // Waiting for the helper to quit can still bring its last lines, for a
  // session that may be gone by then.
  if (stopping_) return;
  const QByteArray bytes = process_.readAllStandardOutput();
  auto cut = output_.feed(std::string_view(bytes.constData(), size_t(bytes.size())));
  if (cut.dropped) logging::warn("layer: dropped an overlong line from the helper");
  for (const auto& line : cut.lines) session_.on_line(line);
}

void LayerHelper::read_log() {
  const QByteArray bytes = process_.readAllStandardError();
  auto cut = log_.feed(std::string_view(bytes.constData(), size_t(bytes.size())));
  for (const auto& line : cut.lines)
    if (!line.empty()) logging::info("layer: " + line);
}

void LayerHelper::ended(int code, QProcess::ExitStatus status) {
  if (stopping_) return;
  session_.on_helper_gone();
  const std::string how =
      status == QProcess::CrashExit ? "crashed" : "exited with status " + std::to_string(code);
  if (!session_.wants_helper()) {
    // It said the compositor has no layer shell; there is nothing for it to do.
    logging::info("layer: the helper " + how + " after finding no layer shell");
    return;
  }
  auto wait = backoff_.ended(RestartBackoff::Clock::now());
  if (!wait) {
    give_up("the helper " + how + " again");
    return;
  }
  logging::warn("layer: the helper " + how + "; starting it again in " + std::to_string(wait->count()) + " ms");
  restart_.start(int(wait->count()));
}

void LayerHelper::failed(QProcess::ProcessError error) {
  // A crash also ends the process, which ended() handles.
  if (error != QProcess::FailedToStart || stopping_) return;
  give_up("cannot start " + program_.toStdString() + ": " + process_.errorString().toStdString());
}

void LayerHelper::give_up(const std::string& why) {
  // Said once: from here on nothing starts it again.
  logging::error("layer: " + why + "; the overlay stays an X window and the pointer is read through X11");
  restart_.stop();
  session_.on_helper_abandoned();
}

}  // namespace vantelo::shell
