/*
 * Reads what the EWMH window manager and the X server say about top-level windows: the stacking
 * order, client areas in root coordinates, titles, whether a window is shown, hidden or gone, and
 * the frame that holds each client. The unguarded helpers let X errors happen freely. The exported
 * functions wrap them in an ErrorTrap, so a window that closes in the middle of a query gives an
 * empty result or gone rather than an error. stacked_windows walks _NET_CLIENT_LIST_STACKING and
 * pairs each client's framed box with whether it may be picked.
 */
#include "platform/linux/x11_windows.h"

#include <unistd.h>

#include <algorithm>

#include "platform/linux/x11_connection.h"

namespace vantelo::platform::x11 {
namespace {

// A 32-bit property (CARDINAL, ATOM, WINDOW) as longs, as Xlib hands them out.
std::vector<unsigned long> longs(Display* display, Window window, const char* name, Atom type) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom property = XInternAtom(display, name, False);
  std::vector<unsigned long> values;
  // Asks for up to 4096 32-bit items of the requested type. A missing property, a property of
  // another type or format, or a failed request all give an empty vector, so every caller tests
  // empty() before indexing.
  if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actual, &format, &count, &after, &data) ==
          Success &&
      data) {
    // With format 32, Xlib stores each item in a long, so count items can be copied straight out
    // of data.
    if (actual == type && format == 32) {
      const auto* items = reinterpret_cast<const unsigned long*>(data);
      values.assign(items, items + count);
    }
    XFree(data);
  }
  return values;
}

// Interns the name, creating the atom if the server lacks it, and looks for it among atoms read
// through longs.
bool has_atom(const std::vector<unsigned long>& atoms, Display* display, const char* name) {
  const Atom wanted = XInternAtom(display, name, False);
  return std::find(atoms.begin(), atoms.end(), wanted) != atoms.end();
}

// The box is the window's own size placed at the root position of its top-left corner, found by
// XTranslateCoordinates. X errors are left for the caller's trap.
std::optional<Box> client_area_unguarded(Display* display, Window window) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes)) return std::nullopt;
  int x = 0, y = 0;
  Window child = None;
  if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child)) return std::nullopt;
  return Box{double(x), double(y), double(attributes.width), double(attributes.height)};
}

// Checks go from strongest to weakest. Withdrawn, or unmanaged and not viewable, is gone. Iconic,
// _NET_WM_STATE_HIDDEN or another workspace is hidden. Otherwise the map state decides.
WindowPresence presence_unguarded(Display* display, Window window) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes)) return WindowPresence::gone;
  const auto wm_state = longs(display, window, "WM_STATE", XInternAtom(display, "WM_STATE", False));
  constexpr unsigned long kWithdrawn = 0, kIconic = 3;
  const bool viewable = attributes.map_state == IsViewable;
  // A window the manager no longer manages and nobody shows was withdrawn:
  // for the host that is a closed window.
  if (!wm_state.empty() && wm_state[0] == kWithdrawn) return WindowPresence::gone;
  // Without WM_STATE the manager does not manage the window, so only being viewable keeps it
  // alive.
  if (wm_state.empty() && !viewable) return WindowPresence::gone;
  if (!wm_state.empty() && wm_state[0] == kIconic) return WindowPresence::hidden;
  if (has_atom(longs(display, window, "_NET_WM_STATE", XA_ATOM), display, "_NET_WM_STATE_HIDDEN"))
    return WindowPresence::hidden;
  const auto desktop = longs(display, window, "_NET_WM_DESKTOP", XA_CARDINAL);
  const auto current = longs(display, DefaultRootWindow(display), "_NET_CURRENT_DESKTOP", XA_CARDINAL);
  // EWMH puts 0xFFFFFFFF in _NET_WM_DESKTOP for a window on every workspace. The mask compares
  // only the low 32 bits of the long. A window on workspace 2 while 1 is current is hidden even
  // when it is mapped.
  constexpr unsigned long kAllDesktops = 0xFFFFFFFFul;
  if (!desktop.empty() && !current.empty() && (desktop[0] & kAllDesktops) != kAllDesktops && desktop[0] != current[0])
    return WindowPresence::hidden;
  // A window on the current workspace that is not yet viewable counts as hidden, not gone.
  return viewable ? WindowPresence::shown : WindowPresence::hidden;
}

// Only windows the user can see may be picked: not this process's own (this needs _NET_WM_PID),
// not docks and not desktop backgrounds.
bool eligible(Display* display, Window window) {
  const auto pid = longs(display, window, "_NET_WM_PID", XA_CARDINAL);
  if (!pid.empty() && pid[0] == static_cast<unsigned long>(getpid())) return false;
  const auto types = longs(display, window, "_NET_WM_WINDOW_TYPE", XA_ATOM);
  if (has_atom(types, display, "_NET_WM_WINDOW_TYPE_DOCK") || has_atom(types, display, "_NET_WM_WINDOW_TYPE_DESKTOP"))
    return false;
  return presence_unguarded(display, window) == WindowPresence::shown;
}

// _NET_FRAME_EXTENTS holds left, right, top and bottom in that order. With fewer than four values
// the extents stay at their defaults.
FrameExtents frame_extents(Display* display, Window window) {
  const auto values = longs(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
  if (values.size() < 4) return {};
  return {double(values[0]), double(values[1]), double(values[2]), double(values[3])};
}

}  // namespace

std::vector<StackedWindow> stacked_windows(Display* display) {
  const Window root = DefaultRootWindow(display);
  std::vector<StackedWindow> stack;
  for (unsigned long id : longs(display, root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW)) {
    ErrorTrap trap(display);  // a window may close while the list is read
    auto client = client_area_unguarded(display, id);
    if (!client) continue;
    const bool ok = eligible(display, id);
    const Box frame = framed(*client, frame_extents(display, id));
    // The trap is read once, after all three reads, so an X error in any of them drops the window
    // from the stack.
    if (trap.error() != Success) continue;
    stack.push_back({id, frame, ok});
  }
  return stack;
}

// Unlike the unguarded helper, an X error here, such as a window already destroyed, gives nullopt.
std::optional<Box> client_area(Display* display, Window window) {
  ErrorTrap trap(display);
  auto area = client_area_unguarded(display, window);
  if (trap.error() != Success) return std::nullopt;
  return area;
}

std::string window_title(Display* display, Window window) {
  ErrorTrap trap(display);
  std::string title;
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Prefers the UTF-8 _NET_WM_NAME. The length argument counts 32-bit units, so 1024 allows up to
  // 4096 bytes, and with format 8 count is in bytes.
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(display, "UTF8_STRING", False), &actual, &format, &count, &after,
                         &data) == Success &&
      data) {
    if (format == 8) title.assign(reinterpret_cast<const char*>(data), count);
    XFree(data);
  }
  // Falls back to the older WM_NAME when _NET_WM_NAME is missing or empty. A window with neither
  // gets an empty title.
  if (title.empty()) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
      title = name;
      XFree(name);
    }
  }
  (void)trap.error();
  return title;
}

WindowPresence presence_of(Display* display, Window window) {
  ErrorTrap trap(display);
  const WindowPresence presence = presence_unguarded(display, window);
  // Any X error during the checks, for instance the window being destroyed between two reads,
  // reports gone.
  return trap.error() == Success ? presence : WindowPresence::gone;
}

// Climbs parents until reaching one whose parent is the root. That ancestor is the manager's
// frame, or the client itself when it has no frame. A failed XQueryTree gives nullopt. After 32
// levels the last window reached is returned.
std::optional<Window> frame_of(Display* display, Window window) {
  ErrorTrap trap(display);
  const Window root = DefaultRootWindow(display);
  Window current = window;
  for (int depth = 0; depth < 32; ++depth) {
    Window root_return = None, parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, current, &root_return, &parent, &children, &count)) return std::nullopt;
    if (children) XFree(children);
    if (parent == root || parent == None) return current;
    current = parent;
  }
  (void)trap.error();
  return current;
}

}  // namespace vantelo::platform::x11
