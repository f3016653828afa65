#include "shell/event_hub.h"

#include <QThread>

namespace vantelo::shell {

void EventHub::add(Bridge* bridge) { bridges_.emplace_back(bridge); }

Status EventHub::emit(std::string_view name, const Json& payload) {
  // Serialised on the emitting thread; only the hand-over touches Qt.
  QString event = QString::fromUtf8(name.data(), qsizetype(name.size()));
  QString text = QString::fromStdString(payload.dump(-1, ' ', false, Json::error_handler_t::replace));
  if (QThread::currentThread() == thread()) {
    deliver(event, text);
    return Status::success();
  }
  // Queued calls from one thread run in the order they were posted.
  bool posted = QMetaObject::invokeMethod(
      this, [this, event = std::move(event), text = std::move(text)] { deliver(event, text); }, Qt::QueuedConnection);
  if (!posted) return Error{"cannot emit " + std::string(name) + ": the event loop is gone"};
  return Status::success();
}

void EventHub::deliver(const QString& name, const QString& payload) {
  for (const auto& bridge : bridges_) {
    if (bridge && bridge->hears(name)) Q_EMIT bridge->emitted(name, payload);
  }
}

}  // namespace vantelo::shell
