#pragma once
// Every X header this layer uses, included once and before our own headers:
// Xlib defines `Status` as a macro, which would clash with vantelo::Status.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#undef Status
