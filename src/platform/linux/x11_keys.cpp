/*
 * Translates shortcut key names and modifier flags into X keysyms and modifier masks. It also
 * finds the modifier bit that NumLock sits on and lists every lock combination a key grab must
 * cover, so CapsLock and NumLock don't stop a shortcut from firing.
 */
#include "platform/linux/x11_keys.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace vantelo::platform::x11 {

KeySym keysym_for(const std::string& key) { return XStringToKeysym(keysym_name(key).c_str()); }

unsigned modifier_mask(unsigned modifiers) {
  unsigned mask = 0;
  if (modifiers & kAlt) mask |= Mod1Mask;
  if (modifiers & kCtrl) mask |= ControlMask;
  if (modifiers & kShift) mask |= ShiftMask;
  if (modifiers & kSuper) mask |= Mod4Mask;
  return mask;
}

unsigned numlock_mask(Display* display) {
  const KeyCode numlock = XKeysymToKeycode(display, XK_Num_Lock);
  if (numlock == 0) return 0;
  XModifierKeymap* map = XGetModifierMapping(display);
  if (!map) return 0;
  unsigned mask = 0;
  // Scans all eight modifier rows; if NumLock appears on several, the last row found sets the
  // single bit returned.
  for (int modifier = 0; modifier < 8; ++modifier)
    for (int i = 0; i < map->max_keypermod; ++i)
      if (map->modifiermap[modifier * map->max_keypermod + i] == numlock) mask = 1u << modifier;
  XFreeModifiermap(map);
  return mask;
}

std::vector<unsigned> lock_variants(unsigned modifiers, unsigned numlock) {
  std::vector<unsigned> variants;
  // Example: Ctrl with NumLock on Mod2 gives Ctrl, Ctrl|Lock, Ctrl|Mod2 and Ctrl|Mod2|Lock; with
  // no NumLock, numlock is 0 and the duplicates drop, leaving two masks.
  for (unsigned locks : {0u, unsigned(LockMask), numlock, numlock | unsigned(LockMask)}) {
    const unsigned mask = modifiers | locks;
    if (std::find(variants.begin(), variants.end(), mask) == variants.end()) variants.push_back(mask);
  }
  return variants;
}

}  // namespace vantelo::platform::x11
