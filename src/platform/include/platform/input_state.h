#pragma once
// The pointer and the keys the host cares about at one moment. Positions are
// global screen points: device pixels as the window system counts them, origin
// at the primary display's top-left corner, x to the right, y downward. On a
// scaled desktop they are not Qt's logical units (see core/screen_units.h).
#include <cstdint>
#include <functional>
#include <optional>

namespace vantelo::platform {

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

// Alt (Option on a Mac keyboard), Control, Shift and Super (Command).
struct Modifiers {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  bool meta = false;
  bool operator==(const Modifiers&) const = default;
};

// Left and right button presses seen since the platform layer started; only
// their changes matter.
struct ClickCounts {
  std::uint32_t left = 0;
  std::uint32_t right = 0;
  bool operator==(const ClickCounts&) const = default;
};

// The back and forward side buttons.
struct SideButtons {
  bool b4 = false;
  bool b5 = false;
  bool operator==(const SideButtons&) const = default;
};

struct CursorSample {
  Point position;
  Modifiers modifiers;
  ClickCounts clicks;
  SideButtons side;
  bool operator==(const CursorSample&) const = default;
};

// Takes the cursor stream's readings, on the sampler's thread.
using SampleHandler = std::function<void(const CursorSample& sample)>;

// A reading is worth handing over when it is the sampler's first or when any
// member differs from the previous one (positions compared exactly).
inline bool sample_changed(const std::optional<CursorSample>& previous, const CursorSample& next) {
  return !previous || !(*previous == next);
}

}  // namespace vantelo::platform
