#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

namespace vantelo::relay {

// Keeps a log readable when the same fault repeats: at most one report per
// `every`, each saying how many were held back since the one before.
class ReportThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ReportThrottle(Clock::duration every) : every_(every) {}

  // Notes one occurrence. When it is to be reported now, returns how many
  // were held back before it; otherwise nullopt.
  std::optional<std::size_t> note(Clock::time_point now) {
    if (reported_ && now - last_ < every_) {
      ++held_;
      return std::nullopt;
    }
    reported_ = true;
    last_ = now;
    std::size_t held = held_;
    held_ = 0;
    return held;
  }

 private:
  Clock::duration every_;
  bool reported_ = false;
  Clock::time_point last_{};
  std::size_t held_ = 0;
};

}  // namespace vantelo::relay
