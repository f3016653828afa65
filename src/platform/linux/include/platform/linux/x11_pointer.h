#pragma once
// One-shot reads of the pointer, the modifiers and the monitor list.

#include "platform/linux/xlib.h"

#include <optional>
#include <vector>

#include "platform/displays.h"
#include "platform/input_state.h"

namespace vantelo::platform::x11 {

struct PointerReading {
  Point root;  // position in root window pixels
  Modifiers modifiers;
  SideButtons side;  // X buttons 8 (back) and 9 (forward)
  // Whether the pointer is over a window other than the root. Under XWayland
  // the root is never seen, so a pointer "on the root" is over a native
  // window or the desktop, and its position is the last one an X window saw.
  bool over_window = false;
};

// The master pointer whose state is read: the client pointer of `display`,
// which must have announced XInput 2.2; -1 when there is none.
int client_pointer(Display* display);

// One round trip. Nothing when the server refuses the query.
std::optional<PointerReading> query_pointer(Display* display, int pointer_device);

// The RandR monitors in the server's order, with pixel bounds. Empty when the
// server has none or no RandR 1.5. Names cost a round trip per monitor.
std::vector<MonitorReading> read_monitors(Display* display, bool with_names = true);

}  // namespace vantelo::platform::x11
