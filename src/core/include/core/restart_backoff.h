#pragma once
// When to start a helper process again after it ended: soon after a first
// crash, then waiting twice as long each time, and not at all once it has
// ended too often without ever running for a calm stretch.
#include <chrono>
#include <optional>

namespace vantelo {

class RestartBackoff {
 public:
  using Clock = std::chrono::steady_clock;
  using Wait = std::chrono::milliseconds;

  struct Rules {
    int restarts = 4;                                  // in a row, before giving up
    Wait first{250};                                   // the wait before the first restart
    Wait longest{4000};                                // no wait grows past this
    std::chrono::seconds calm{std::chrono::seconds(60)};  // a run this long forgives earlier ends
  };

  RestartBackoff() = default;
  explicit RestartBackoff(Rules rules) : rules_(rules) {}

  // The helper was started at `now`.
  void started(Clock::time_point now) { started_ = now; }
  // The helper ended at `now`: the wait before starting it again, or nothing
  // when it should not be started again.
  std::optional<Wait> ended(Clock::time_point now);

 private:
  Rules rules_;
  Clock::time_point started_{};
  int ends_ = 0;  // ends in a row without a calm run
};

}  // namespace vantelo
