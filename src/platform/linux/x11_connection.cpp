#include "platform/linux/x11_connection.h"


#include <mutex>

namespace vantelo::platform::x11 {
namespace {

// Xlib's error handler is process-wide, so one trap at a time.
std::mutex trap_mutex;
Display* trapped_display = nullptr;
int trapped_error = 0;
XErrorHandler previous_handler = nullptr;

int trap_handler(Display* display, XErrorEvent* event) {
  if (display == trapped_display) {
    if (trapped_error == 0) trapped_error = event->error_code;
    return 0;
  }
  return previous_handler ? previous_handler(display, event) : 0;
}

}  // namespace

DisplayHandle open_connection() {
  DisplayHandle display(XOpenDisplay(nullptr));
  if (display) (void)xinput_opcode(display.get());
  return display;
}

int xinput_opcode(Display* display) {
  int opcode = 0, first_event = 0, first_error = 0;
  if (!XQueryExtension(display, "XInputExtension", &opcode, &first_event, &first_error)) return -1;
  int major = 2, minor = 2;
  if (XIQueryVersion(display, &major, &minor) != Success) return -1;
  return opcode;
}

ErrorTrap::ErrorTrap(Display* display) : display_(display) {
  trap_mutex.lock();
  XSync(display_, False);
  trapped_display = display_;
  trapped_error = 0;
  previous_handler = XSetErrorHandler(trap_handler);
}

int ErrorTrap::error() {
  XSync(display_, False);
  return trapped_error;
}

ErrorTrap::~ErrorTrap() {
  XSync(display_, False);
  XSetErrorHandler(previous_handler);
  trapped_display = nullptr;
  previous_handler = nullptr;
  trap_mutex.unlock();
}

}  // namespace vantelo::platform::x11
