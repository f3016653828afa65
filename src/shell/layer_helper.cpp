/*
 * Runs the layer helper as a child process and keeps it going. Marks are queued in an outbox and
 * written to the helper's stdin only while few bytes are in flight. The helper's stdout lines go
 * to the session, and its stderr lines go to the log. A stuck timer and a count of consecutive
 * unreadable lines decide when to kill a misbehaving helper. ended() restarts it after the
 * backoff's wait, or gives up through give_up(), as failed() does when it cannot start.
 */
#include "shell/layer_helper.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcessEnvironment>

#include "log/log.h"
#include "platform/child_process.h"
#include "platform/helper_environment.h"
#include "platform/layer_session.h"

namespace vantelo::shell {
namespace {

// Copies the system environment into name/value pairs and lets platform::helper_environment derive
// the child's set from them. The child then gets only what that function returns.
QProcessEnvironment helper_process_environment() {
  const QProcessEnvironment ours = QProcessEnvironment::systemEnvironment();
  platform::Environment parent;
  for (const QString& name : ours.keys()) parent.emplace_back(name.toStdString(), ours.value(name).toStdString());
  QProcessEnvironment theirs;
  for (const auto& [name, value] : platform::helper_environment(parent))
    theirs.insert(QString::fromStdString(name), QString::fromStdString(value));
  return theirs;
}

// For example, 5 seconds gives "5 s".
std::string seconds(std::chrono::seconds span) { return std::to_string(span.count()) + " s"; }

void log_held_back(std::size_t count, BurstLimit::Clock::duration stretch) {
  // duration_cast truncates, so a stretch of 2.9 s is logged as "2 s".
  logging::warn("layer: " + std::to_string(count) + " more unreadable lines from the helper in the last " +
                seconds(std::chrono::duration_cast<std::chrono::seconds>(stretch)));
}

}  // namespace

QString layer_helper_path() {
  // A set, non-empty VANTELO_LAYER_HELPER wins; otherwise the helper is "vantelo-layer" beside the
  // application's own binary.
  const QString given = qEnvironmentVariable("VANTELO_LAYER_HELPER");
  if (!given.isEmpty()) return given;
  return QDir(QCoreApplication::applicationDirPath()).filePath("vantelo-layer");
}

LayerHelper::LayerHelper(platform::LayerSession& session, QString program)
    : session_(session), program_(std::move(program)) {
  process_.setProcessEnvironment(helper_process_environment());
  process_.setProgram(program_);
  // getpid runs here in the parent and is captured by value. Inside the modifier, which runs in
  // the child before exec, it would return the child's own id.
  process_.setChildProcessModifier([parent = int(::getpid())] { platform::prepare_helper_child(parent); });
  connect(&process_, &QProcess::readyReadStandardOutput, this, &LayerHelper::read_output);
  connect(&process_, &QProcess::readyReadStandardError, this, &LayerHelper::read_log);
  connect(&process_, &QProcess::bytesWritten, this, &LayerHelper::wrote);
  connect(&process_, &QProcess::finished, this, &LayerHelper::ended);
  connect(&process_, &QProcess::errorOccurred, this, &LayerHelper::failed);
  restart_.setSingleShot(true);
  connect(&restart_, &QTimer::timeout, this, &LayerHelper::start);
  stuck_.setSingleShot(true);
  connect(&stuck_, &QTimer::timeout, this, &LayerHelper::stuck);
  held_back_.setSingleShot(true);
  connect(&held_back_, &QTimer::timeout, this, &LayerHelper::say_held_back);
  // The helper starts at once; a start failure arrives later through failed().
  start();
}

LayerHelper::~LayerHelper() {
  // Set first so that ended(), failed(), read_output() and start(), if they run while waiting
  // below, all do nothing.
  stopping_ = true;
  restart_.stop();
  stuck_.stop();
  if (process_.state() == QProcess::NotRunning) return;
  // Everything still waiting goes ahead of the quit; a helper that reads
  // none of it is killed below all the same.
  while (!outbox_.empty()) {
    const std::string line = outbox_.pop();
    process_.write(line.data(), qint64(line.size()));
  }
  const std::string quit = platform::layer::quit_line();
  process_.write(quit.data(), qint64(quit.size()));
  process_.closeWriteChannel();
  // Up to 2 s for a clean exit, then a kill and up to 1 s more for the process to end.
  if (!process_.waitForFinished(2000)) {
    logging::warn("layer: the helper did not quit within 2 s; killing it");
    process_.kill();
    process_.waitForFinished(1000);
  }
}

void LayerHelper::start() {
  if (stopping_) return;
  // Each start resets all per-run state, so nothing from the previous process carries over. stdout
  // uses the splitter's default cap and stderr a 4096-byte cap.
  output_ = platform::layer::LineSplitter();
  log_ = platform::layer::LineSplitter(4096);
  outbox_.clear();
  dropped_ = 0;
  said_behind_ = false;
  stuck_.stop();
  garbage_run_ = 0;
  broken_.reset();
  logging::info("layer: starting " + program_.toStdString());
  // Recorded before the process starts, so that ended() can judge the run that follows.
  backoff_.started(RestartBackoff::Clock::now());
  process_.start();
}

void LayerHelper::send(platform::layer::Outgoing line) {
  // While the helper is not running or is being killed as broken, lines are dropped rather than
  // queued.
  if (process_.state() != QProcess::Running || broken_) return;
  // push returns how many queued lines gave way to this one. said_behind_ is cleared only in
  // start(), so the warning appears at most once per run.
  const std::size_t gave_way = outbox_.push(std::move(line));
  dropped_ += gave_way;
  if (gave_way > 0 && !said_behind_) {
    said_behind_ = true;
    logging::warn(
        "layer: the helper is not reading its input fast enough; until it catches up, only the "
        "latest marks wait for it");
  }
  flush();
}

void LayerHelper::flush() {
  if (process_.state() != QProcess::Running || broken_) return;
  // QProcess's buffer is kept under kInFlight bytes, so the backlog stays in the outbox, where
  // older lines can give way.
  while (!outbox_.empty() && process_.bytesToWrite() < kInFlight) {
    const std::string line = outbox_.pop();
    process_.write(line.data(), qint64(line.size()));
  }
  if (process_.bytesToWrite() == 0 && outbox_.empty()) {
    stuck_.stop();
    if (said_behind_ && dropped_ > 0) {
      logging::info("layer: the helper caught up; " + std::to_string(dropped_) +
                    " lines for it gave way to newer ones while it lagged");
      dropped_ = 0;
    }
    return;
  }
  // An already running timer is not restarted, so a steady stream of sends cannot postpone it;
  // only wrote() does.
  if (!stuck_.isActive()) stuck_.start(kStuckAfter);
}

void LayerHelper::wrote() {
  // Whatever the helper takes starts the wait again: only one that takes
  // nothing at all while lines wait is stuck.
  stuck_.stop();
  flush();
}

void LayerHelper::stuck() {
  // The timer may fire just after everything drained; an idle helper is not stuck.
  if (process_.bytesToWrite() == 0 && outbox_.empty()) return;
  stop_broken("it read none of its input for " + seconds(kStuckAfter));
}

void LayerHelper::stop_broken(const std::string& why) {
  // Only the first reason is kept. The kill makes the process finish, and ended() reports this
  // reason.
  if (broken_ || process_.state() == QProcess::NotRunning) return;
  broken_ = why;
  stuck_.stop();
  logging::warn("layer: stopping the helper: " + why);
  process_.kill();
}

void LayerHelper::read_output() {
  // Waiting for the helper to quit can still bring its last lines, for a
  // session that may be gone by then; a helper being stopped is not heard.
  if (stopping_ || broken_) return;
  const QByteArray bytes = process_.readAllStandardOutput();
  auto cut = output_.feed(std::string_view(bytes.constData(), size_t(bytes.size())));
  // Every over-long line counts as one unreadable line; a false result means the helper is being
  // stopped, so the rest is not read.
  for (std::size_t i = 0; i < cut.dropped; ++i)
    if (!unreadable("a line over " + std::to_string(platform::layer::LineSplitter::kDefaultCap) + " bytes")) return;
  for (const auto& line : cut.lines) {
    // A returned reason means the line could not be read. An accepted line resets the run, so only
    // consecutive bad lines lead to a stop.
    if (auto reason = session_.on_line(line)) {
      if (!unreadable(*reason)) return;
    } else {
      garbage_run_ = 0;
    }
  }
}

void LayerHelper::read_log() {
  // Unlike stdout, stderr is still logged while stopping or broken; empty lines are skipped.
  const QByteArray bytes = process_.readAllStandardError();
  auto cut = log_.feed(std::string_view(bytes.constData(), size_t(bytes.size())));
  for (const auto& line : cut.lines)
    if (!line.empty()) logging::info("layer: " + line);
}

bool LayerHelper::unreadable(const std::string& reason) {
  // The verdict says whether to show this line and whether a count of earlier lines held back is
  // due now.
  const auto verdict = unreadable_.occurred(BurstLimit::Clock::now());
  if (verdict.held_back) log_held_back(*verdict.held_back, unreadable_.rules().stretch);
  if (verdict.show) logging::warn("layer: unreadable line from the helper: " + reason);
  // With no timer pending, say_held_back arms one for the end of the open stretch.
  if (!held_back_.isActive()) say_held_back();
  // Returns false once the run reaches kGarbageRun.
  if (++garbage_run_ < kGarbageRun) return true;
  stop_broken("it sent " + std::to_string(kGarbageRun) + " unreadable lines in a row");
  return false;
}

// Also the timer's slot: says the count once the stretch is over, and waits
// for the end of one still open, so a flood that stops is still counted.
void LayerHelper::say_held_back() {
  const auto now = BurstLimit::Clock::now();
  if (auto held = unreadable_.expire(now)) log_held_back(*held, unreadable_.rules().stretch);
  // Rounded up, so the timer never fires before the count is due.
  if (auto due = unreadable_.count_due()) held_back_.start(std::chrono::ceil<std::chrono::milliseconds>(*due - now));
}

void LayerHelper::ended(int code, QProcess::ExitStatus status) {
  // The destructor's own quit is neither reported nor restarted.
  if (stopping_) return;
  stuck_.stop();
  session_.on_helper_gone();
  const std::string how = broken_                         ? "was stopped because " + *broken_
                          : status == QProcess::CrashExit ? "crashed"
                                                          : "exited with status " + std::to_string(code);
  if (!session_.wants_helper()) {
    // It said the compositor has no layer shell; there is nothing for it to do.
    logging::info("layer: the helper " + how + " after finding no layer shell");
    return;
  }
  // An empty wait means the backoff allows no further restart.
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
