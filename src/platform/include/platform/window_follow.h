#pragma once
// The aim area that follows the call window: which window holds a box, the box
// as fractions of that window, and what the host is told while it follows.
// Pure logic; the window system's side is platform/window_tracker.h.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input_state.h"

namespace vantelo::platform {

// A rectangle in global screen points (or a window system's own pixels).
struct Box {
  double x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Box&) const = default;
  bool contains(Point point) const { return point.x >= x && point.x < x + w && point.y >= y && point.y < y + h; }
  Point centre() const { return {x + w / 2, y + h / 2}; }
};

// The decorations the window manager puts around a client (_NET_FRAME_EXTENTS).
struct FrameExtents {
  double left = 0, right = 0, top = 0, bottom = 0;
};

// The client's geometry grown by its decorations.
Box framed(const Box& client, const FrameExtents& extents);

// One top-level window as the window manager stacks it.
struct StackedWindow {
  std::uint64_t id = 0;
  Box frame;
  // False for what is never a call window: our own windows, docks, desktops.
  bool eligible = true;
};

// The topmost eligible window whose frame holds `point`; `stack` runs from
// the bottom to the top, as _NET_CLIENT_LIST_STACKING does.
std::optional<std::uint64_t> window_at(const std::vector<StackedWindow>& stack, Point point);

// A box as fractions of a window: 0 at its left or top edge, 1 at its right or
// bottom edge; the size as fractions of the window's size.
struct BoxFractions {
  double x = 0, y = 0, w = 0, h = 0;
  bool operator==(const BoxFractions&) const = default;
};

// Nothing for a window without a size.
std::optional<BoxFractions> fractions_in(const Box& box, const Box& window);
Box box_at(const BoxFractions& fractions, const Box& window);

// Where the followed window is, as the window system reports it.
enum class WindowPresence {
  shown,   // on the current workspace, not minimised
  hidden,  // minimised, or on another workspace
  gone,    // closed or withdrawn
};

// What the host is told while an aim area follows a window.
struct FollowView {
  std::string_view state;  // "followed", "hidden" or "gone"
  std::string hint;        // the aim hint, as shown
  bool held = false;       // pointing is held: nothing goes to the guest
  bool operator==(const FollowView&) const = default;
};

FollowView follow_view(WindowPresence presence, std::string_view title);

// One followed window and the aim area riding on it. A window once gone stays
// gone: its id may be handed to a new window, which is not the call window.
class AimFollower {
 public:
  AimFollower(BoxFractions fractions, std::string title);

  struct Update {
    FollowView view;
    std::optional<Box> area;  // set when the area moved or was resized
  };

  // A report of the window system; nothing when the host need not hear of it.
  // `window` is the client's geometry, read only when the window is shown.
  std::optional<Update> report(WindowPresence presence, const Box& window, std::string_view title);

  const BoxFractions& fractions() const { return fractions_; }
  const std::string& title() const { return title_; }

 private:
  BoxFractions fractions_;
  std::string title_;
  std::optional<WindowPresence> presence_;
  std::optional<Box> area_;
};

}  // namespace vantelo::platform
