#pragma once
// Carries native events to every page's bridge, from any thread.
#include <QObject>
#include <QPointer>
#include <vector>

#include "core/services.h"
#include "shell/bridge.h"

namespace vantelo::shell {

class EventHub final : public QObject, public EventSink {
  Q_OBJECT
 public:
  using QObject::QObject;

  // UI thread only, at start-up.
  void add(Bridge* bridge);

  Status emit(std::string_view name, const Json& payload) override;

 private:
  void deliver(const QString& name, const QString& payload);

  std::vector<QPointer<Bridge>> bridges_;
};

}  // namespace vantelo::shell
