#pragma once
#include <QObject>

#include "core/services.h"

namespace vantelo::shell {

// Runs jobs on the thread that owns the application object.
class QtUiThread final : public UiThread {
 public:
  bool is_current() const override;
  Outcome run(const std::function<void()>& job, std::chrono::milliseconds timeout) override;
};

}  // namespace vantelo::shell
