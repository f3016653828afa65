/*
 * Asks the window manager to keep a window above others, on every desktop, and out of taskbars and
 * pagers, using the EWMH hints. A window that is not yet mapped gets _NET_WM_STATE and
 * _NET_WM_DESKTOP written as properties, which the manager reads when it maps the window. A mapped
 * window gets client messages sent to the root window instead, since the manager then owns those
 * properties. Every request runs under an ErrorTrap, so a vanished window costs nothing.
 */
#include "platform/linux/x11_overlay_level.h"

#include <algorithm>
#include <vector>

#include "platform/linux/x11_connection.h"

namespace vantelo::platform::x11 {
namespace {

// EWMH's desktop number for a window shown on all desktops.
constexpr long kAllDesktops = 0xFFFFFFFF;
constexpr long kStateAdd = 1;
// EWMH source indication for a normal application, as opposed to a pager.
constexpr long kSourceApplication = 1;

Atom atom(Display* display, const char* name) { return XInternAtom(display, name, False); }

// The message is sent to the root with the substructure masks, which is how EWMH requests reach
// the window manager.
void send_to_root(Display* display, Window window, Atom type, long l0, long l1, long l2) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  event.xclient.data.l[0] = l0;
  event.xclient.data.l[1] = l1;
  event.xclient.data.l[2] = l2;
  event.xclient.data.l[3] = kSourceApplication;
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// Adds the states to the window's _NET_WM_STATE, keeping the ones already set.
void add_state_property(Display* display, Window window, Atom net_wm_state, const std::vector<Atom>& wanted) {
  std::vector<Atom> states;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Reads up to 64 existing states. Xlib returns format-32 data as an array of longs, so it can be
  // read as Atoms directly.
  if (XGetWindowProperty(display, window, net_wm_state, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    if (type == XA_ATOM && format == 32) {
      const auto* atoms = reinterpret_cast<const Atom*>(data);
      states.assign(atoms, atoms + count);
    }
    XFree(data);
  }
  for (Atom state : wanted)
    if (std::find(states.begin(), states.end(), state) == states.end()) states.push_back(state);
  XChangeProperty(display, window, net_wm_state, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(states.data()), int(states.size()));
}

}  // namespace

void apply_overlay_level(Display* display, Window window) {
  // The window belongs to the toolkit's connection and may vanish at any time.
  ErrorTrap trap(display);
  XWindowAttributes attributes{};
  // A window that is already gone ends the call here; the trap absorbs the error.
  if (!XGetWindowAttributes(display, window, &attributes)) return;
  const Atom net_wm_state = atom(display, "_NET_WM_STATE");
  const Atom net_wm_desktop = atom(display, "_NET_WM_DESKTOP");
  const std::vector<Atom> states = {atom(display, "_NET_WM_STATE_ABOVE"), atom(display, "_NET_WM_STATE_STICKY"),
                                    atom(display, "_NET_WM_STATE_SKIP_TASKBAR"),
                                    atom(display, "_NET_WM_STATE_SKIP_PAGER")};
  // Before mapping, the hints go straight into the properties, merged with any states already set.
  if (attributes.map_state == IsUnmapped) {
    add_state_property(display, window, net_wm_state, states);
    const long desktop = kAllDesktops;
    XChangeProperty(display, window, net_wm_desktop, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&desktop), 1);
  } else {
    // Two states per message, as the protocol allows.
    send_to_root(display, window, net_wm_state, kStateAdd, long(states[0]), long(states[1]));
    send_to_root(display, window, net_wm_state, kStateAdd, long(states[2]), long(states[3]));
    // For _NET_WM_DESKTOP the first data word is the desktop and the second is the source
    // indication.
    send_to_root(display, window, net_wm_desktop, kAllDesktops, kSourceApplication, 0);
  }
  (void)trap.error();
}

}  // namespace vantelo::platform::x11
