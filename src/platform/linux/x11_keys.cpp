#include "platform/linux/x11_keys.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace vantelo::platform::x11 {

KeySym keysym_for(const std::string& key) {
  static const std::map<std::string, const char*> named = {
      {"Space", "space"},
      {"Tab", "Tab"},
      {"Enter", "Return"},
      {"Escape", "Escape"},
      {"Backspace", "BackSpace"},
      {"Delete", "Delete"},
      {"Insert", "Insert"},
      {"Home", "Home"},
      {"End", "End"},
      {"PageUp", "Prior"},
      {"PageDown", "Next"},
      {"Up", "Up"},
      {"Down", "Down"},
      {"Left", "Left"},
      {"Right", "Right"},
      {"Minus", "minus"},
      {"Equal", "equal"},
      {"Comma", "comma"},
      {"Period", "period"},
      {"Slash", "slash"},
      {"Backslash", "backslash"},
      {"Semicolon", "semicolon"},
      {"Quote", "apostrophe"},
      {"BracketLeft", "bracketleft"},
      {"BracketRight", "bracketright"},
      {"Backquote", "grave"},
      {"PrintScreen", "Print"},
      {"Pause", "Pause"},
  };
  if (key.size() == 1) {
    // Letters are grabbed by their unshifted keysym; Shift is a modifier of the grab.
    const char name[2] = {char(std::tolower(static_cast<unsigned char>(key[0]))), '\0'};
    return XStringToKeysym(name);
  }
  if (auto it = named.find(key); it != named.end()) return XStringToKeysym(it->second);
  return XStringToKeysym(key.c_str());  // F1..F24 carry their X names
}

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
  for (int modifier = 0; modifier < 8; ++modifier)
    for (int i = 0; i < map->max_keypermod; ++i)
      if (map->modifiermap[modifier * map->max_keypermod + i] == numlock) mask = 1u << modifier;
  XFreeModifiermap(map);
  return mask;
}

std::vector<unsigned> lock_variants(unsigned modifiers, unsigned numlock) {
  std::vector<unsigned> variants;
  for (unsigned locks : {0u, unsigned(LockMask), numlock, numlock | unsigned(LockMask)}) {
    const unsigned mask = modifiers | locks;
    if (std::find(variants.begin(), variants.end(), mask) == variants.end()) variants.push_back(mask);
  }
  return variants;
}

}  // namespace vantelo::platform::x11
