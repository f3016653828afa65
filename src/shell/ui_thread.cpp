#include "shell/ui_thread.h"

#include <QCoreApplication>
#include <QThread>
#include <future>
#include <memory>

namespace vantelo::shell {

bool QtUiThread::is_current() const {
  auto* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

UiThread::Outcome QtUiThread::run(const std::function<void()>& job, std::chrono::milliseconds timeout) {
  if (is_current()) {
    // Queuing behind the caller would only wait out the deadline.
    job();
    return Outcome::done;
  }
  auto* app = QCoreApplication::instance();
  if (!app) return Outcome::not_posted;
  auto finished = std::make_shared<std::promise<void>>();
  auto done = finished->get_future();
  // The job is copied: it may still run after the caller gave up waiting.
  bool posted = QMetaObject::invokeMethod(
      app,
      [job, finished] {
        job();
        finished->set_value();
      },
      Qt::QueuedConnection);
  if (!posted) return Outcome::not_posted;
  return done.wait_for(timeout) == std::future_status::ready ? Outcome::done : Outcome::timed_out;
}

}  // namespace vantelo::shell
