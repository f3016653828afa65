#include "platform/linux/x11_connection.h"


#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "log/log.h"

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

// The connections of this layer, whose errors are logged instead of ending
// the process; every other connection keeps the handler it had.
std::mutex ours_mutex;
std::vector<Display*> ours;
XErrorHandler toolkit_handler = nullptr;

bool is_ours(Display* display) {
  std::lock_guard lock(ours_mutex);
  return std::find(ours.begin(), ours.end(), display) != ours.end();
}

int logging_handler(Display* display, XErrorEvent* event) {
  if (!is_ours(display)) return toolkit_handler ? toolkit_handler(display, event) : 0;
  char text[128] = {};
  XGetErrorText(display, event->error_code, text, sizeof text);
  logging::write(logging::Level::warn, logging::kPlatformTarget,
                 "X request " + std::to_string(int(event->request_code)) + "." +
                     std::to_string(int(event->minor_code)) + " failed: " + text);
  return 0;
}

}  // namespace

void DisplayCloser::operator()(Display* display) const {
  {
    std::lock_guard lock(ours_mutex);
    ours.erase(std::remove(ours.begin(), ours.end(), display), ours.end());
  }
  XCloseDisplay(display);
}

DisplayHandle open_connection() {
  static std::once_flag installed;
  std::call_once(installed, [] { toolkit_handler = XSetErrorHandler(logging_handler); });
  DisplayHandle display(XOpenDisplay(nullptr));
  if (!display) return display;
  {
    std::lock_guard lock(ours_mutex);
    ours.push_back(display.get());
  }
  (void)xinput_opcode(display.get());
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
