#pragma once
// Connections to the X server and the error trap around requests that may fail.

#include "platform/linux/xlib.h"

#include <memory>

namespace vantelo::platform::x11 {

struct DisplayCloser {
  void operator()(Display* display) const;
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

// A connection of its own to $DISPLAY, with XInput 2.2 announced so that its
// pointer queries report every button. Null when the server cannot be reached.
// An X error on it outside an ErrorTrap is logged, never fatal: Xlib's default
// handler would end the process.
DisplayHandle open_connection();

// Lets a connection of open_connection() outlive its server: the loss is
// logged instead of ending the process, its requests fail at once from then
// on, and connection_broken() turns true. Only for a connection that one
// thread alone uses, since Xlib keeps a lost connection locked to the thread
// that met the loss.
void survive_connection_loss(Display* display);

// Whether the server of a surviving connection is gone.
bool connection_broken(Display* display);

// The XInput extension's opcode on `display`, or -1 without XInput 2.2.
int xinput_opcode(Display* display);

// Catches the X errors of `display` between construction and error(), instead
// of letting Xlib's default handler end the process. Errors of other
// connections go on to the handler that was installed before.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // Waits for the server to answer every request made so far; the code of the
  // first error among them, or 0 (Success).
  int error();

 private:
  Display* display_;
};

}  // namespace vantelo::platform::x11
