#include "platform/linux/x11_connection.h"

#include <unistd.h>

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
// Of those, the ones that outlive the loss of the server, and the ones among
// them whose server is gone.
std::vector<Display*> survivors;
std::vector<Display*> broken;
XIOErrorHandler toolkit_io_handler = nullptr;

bool contains(const std::vector<Display*>& list, Display* display) {
  return std::find(list.begin(), list.end(), display) != list.end();
}

void forget(std::vector<Display*>& list, Display* display) {
  list.erase(std::remove(list.begin(), list.end(), display), list.end());
}

bool is_ours(Display* display) {
  std::lock_guard lock(ours_mutex);
  return contains(ours, display);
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

// A lost survivor is marked and logged; every other connection meets the
// handler it had before, which by default ends the process.
int io_error_handler(Display* display) {
  {
    std::lock_guard lock(ours_mutex);
    if (!contains(survivors, display)) return toolkit_io_handler ? toolkit_io_handler(display) : 0;
    if (contains(broken, display)) return 0;
    broken.push_back(display);
  }
  logging::write(logging::Level::warn, logging::kPlatformTarget, "the connection to the X server broke");
  return 0;
}

// Called after io_error_handler on a survivor. Returning, instead of exiting,
// leaves the connection marked dead: its later requests fail at once.
void keep_running(Display*, void*) {}

// Held across opening and closing, so that a connection is still known as
// ours while closing it meets a lost server, and a new connection at the same
// address is never forgotten with the old one.
std::mutex lifecycle_mutex;

}  // namespace

void DisplayCloser::operator()(Display* display) const {
  std::lock_guard lifecycle(lifecycle_mutex);
  if (connection_broken(display)) {
    // Xlib leaves a lost connection locked to the thread that met the loss,
    // so closing it from any other thread could wait for ever. Only the
    // socket is let go; the few bytes of the Display stay behind.
    ::close(ConnectionNumber(display));
  } else {
    XCloseDisplay(display);
  }
  std::lock_guard lock(ours_mutex);
  forget(ours, display);
  forget(survivors, display);
  forget(broken, display);
}

DisplayHandle open_connection() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    toolkit_handler = XSetErrorHandler(logging_handler);
    toolkit_io_handler = XSetIOErrorHandler(io_error_handler);
  });
  std::unique_lock lifecycle(lifecycle_mutex);
  DisplayHandle display(XOpenDisplay(nullptr));
  if (!display) return display;
  {
    std::lock_guard lock(ours_mutex);
    ours.push_back(display.get());
  }
  lifecycle.unlock();
  (void)xinput_opcode(display.get());
  return display;
}

void survive_connection_loss(Display* display) {
  XSetIOErrorExitHandler(display, keep_running, nullptr);
  std::lock_guard lock(ours_mutex);
  survivors.push_back(display);
}

bool connection_broken(Display* display) {
  std::lock_guard lock(ours_mutex);
  return contains(broken, display);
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
