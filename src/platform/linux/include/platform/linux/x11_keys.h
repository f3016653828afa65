#pragma once
// Shortcut key names and modifiers in X terms.

#include "platform/linux/xlib.h"

#include <string>
#include <vector>

#include "platform/shortcut.h"

namespace vantelo::platform::x11 {

// The keysym of a canonical key name from parse_shortcut; NoSymbol when unknown.
KeySym keysym_for(const std::string& key);

// The core modifier mask of a shortcut: Mod1 for Alt, Mod4 for Super.
unsigned modifier_mask(unsigned shortcut_modifiers);

// The modifier bit NumLock is mapped to on `display`, or 0.
unsigned numlock_mask(Display* display);

// The modifier sets to grab so that `modifiers` works whatever the state of
// CapsLock and of NumLock (on `numlock`, its modifier bit, or 0), each once.
std::vector<unsigned> lock_variants(unsigned modifiers, unsigned numlock);

}  // namespace vantelo::platform::x11
