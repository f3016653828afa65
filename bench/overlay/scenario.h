#pragma once
// The marks both overlay bench programs draw, as a function of time, so that
// the native window and the web view get the same events at the same moments.
// Times are milliseconds since the load started, on the monotonic clock.
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace vantelo::bench {

enum class Load {
  idle,    // nothing is ever sent
  wisp,    // an armed wisp circling the screen, a new position at 60 Hz
  pulses,  // a pulse every 15 ms: the cap of 40 always alive, ages spread over a pulse's life
  notes,   // 8 kept notes, each typed one character about every 125 ms, caret shown
};

std::optional<Load> parse_load(const std::string& name);

struct MarkEvent {
  std::string name;  // wisp, pulse or text: the overlay's event names
  Json payload;
};

// The events due after `from` up to and including `to`; a negative `from`
// also gives what a load shows at once (the notes' first characters, the
// first wisp position).
std::vector<MarkEvent> events_between(Load load, double from, double to);

}  // namespace vantelo::bench
