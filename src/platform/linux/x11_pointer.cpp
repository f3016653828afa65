/*
 * Reads pointer state and the monitor layout through XInput 2 and RandR. client_pointer picks the
 * master pointer device that query_pointer then reads. query_pointer returns root coordinates, the
 * effective modifiers, the two side buttons and whether a child window lies under the pointer.
 * read_monitors lists RandR monitors with an id, optional name, geometry and primary flag.
 */
#include "platform/linux/x11_pointer.h"

#include <string>

#include "platform/linux/x11_connection.h"

namespace vantelo::platform::x11 {
namespace {

bool button_down(const XIButtonState& buttons, int button) {
  // mask_len counts bytes, so a mask of 2 bytes covers buttons 0 to 15; any button past the mask
  // counts as up.
  return button < buttons.mask_len * 8 && XIMaskIsSet(buttons.mask, button);
}

std::string atom_name(Display* display, Atom atom) {
  if (atom == None) return {};
  char* name = XGetAtomName(display, atom);
  if (!name) return {};
  std::string text(name);
  XFree(name);
  return text;
}

}  // namespace

int client_pointer(Display* display) {
  int device = -1;
  // A device id of 0 or less is treated as no pointer chosen.
  if (XIGetClientPointer(display, None, &device) && device > 0) return device;
  // No pointer chosen for this client: the server then uses the first master pointer.
  int count = 0;
  XIDeviceInfo* devices = XIQueryDevice(display, XIAllMasterDevices, &count);
  if (!devices) return -1;
  // The loop stops at the first master pointer it finds.
  for (int i = 0; i < count && device <= 0; ++i)
    if (devices[i].use == XIMasterPointer) device = devices[i].deviceid;
  XIFreeDeviceInfo(devices);
  return device > 0 ? device : -1;
}

std::optional<PointerReading> query_pointer(Display* display, int device) {
  if (device < 0) return std::nullopt;
  Window root = 0, child = 0;
  double root_x = 0, root_y = 0, win_x = 0, win_y = 0;
  XIButtonState buttons{};
  XIModifierState mods{};
  XIGroupState group{};
  if (!XIQueryPointer(display, device, DefaultRootWindow(display), &root, &child, &root_x, &root_y, &win_x, &win_y,
                      &buttons, &mods, &group))
    return std::nullopt;
  PointerReading reading;
  reading.root = {root_x, root_y};
  // The effective state includes latched and locked modifiers as well as held ones.
  const unsigned state = unsigned(mods.effective);
  reading.modifiers = {(state & Mod1Mask) != 0, (state & ControlMask) != 0, (state & ShiftMask) != 0,
                       (state & Mod4Mask) != 0};
  // Buttons 8 and 9 are reported as the side pair.
  reading.side = {button_down(buttons, 8), button_down(buttons, 9)};
  reading.over_window = child != None;
  // XIQueryPointer allocates the button mask, so it is freed here.
  if (buttons.mask) XFree(buttons.mask);
  return reading;
}

std::vector<MonitorReading> read_monitors(Display* display, bool with_names) {
  std::vector<MonitorReading> monitors;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XRRQueryExtension(display, &event_base, &error_base)) return monitors;
  // Monitors need RandR 1.5 or later; older servers give an empty list.
  if (!XRRQueryVersion(display, &major, &minor) || major < 1 || (major == 1 && minor < 5)) return monitors;
  int count = 0;
  // True asks RandR for active monitors only.
  XRRMonitorInfo* list = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
  if (!list) return monitors;
  for (int i = 0; i < count; ++i) {
    const XRRMonitorInfo& info = list[i];
    MonitorReading monitor;
    // A monitor made of outputs is known by its first output; a monitor set up
    // by hand without outputs by the atom of its name. Both last while attached.
    monitor.id = std::to_string(info.noutput > 0 ? static_cast<unsigned long>(info.outputs[0])
                                                 : static_cast<unsigned long>(info.name));
    if (with_names) monitor.name = atom_name(display, info.name);
    monitor.x = info.x;
    monitor.y = info.y;
    monitor.w = info.width;
    monitor.h = info.height;
    monitor.is_primary = info.primary != 0;
    monitors.push_back(std::move(monitor));
  }
  XRRFreeMonitors(list);
  return monitors;
}

}  // namespace vantelo::platform::x11
