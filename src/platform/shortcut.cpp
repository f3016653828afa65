/*
 * Parses typed shortcuts such as "ctrl + shift + a" into modifier bits and one canonical key name,
 * and prints a Shortcut back as a GTK accelerator's keysym, a portal trigger or readable text.
 * Parsing ignores case and the spaces around each part. Aliases collapse onto one canonical key,
 * so esc and escape both give Escape. keysym_name then maps canonical names to the X keysym names
 * that gtk_accelerator and portal_trigger both use.
 */
#include "platform/shortcut.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <utility>
#include <vector>

namespace vantelo::platform {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// Several spellings share a bit: option is Alt, and command, cmd and meta are all Super.
std::optional<unsigned> modifier_named(const std::string& name) {
  static const std::array<std::pair<std::string_view, unsigned>, 9> names = {{
      {"alt", kAlt},
      {"option", kAlt},
      {"control", kCtrl},
      {"ctrl", kCtrl},
      {"shift", kShift},
      {"super", kSuper},
      {"command", kSuper},
      {"cmd", kSuper},
      {"meta", kSuper},
  }};
  for (const auto& [text, bit] : names)
    if (name == text) return bit;
  return std::nullopt;
}

// Lower-case spellings of the named keys, with their canonical names.
const std::vector<std::pair<std::string_view, std::string_view>>& named_keys() {
  static const std::vector<std::pair<std::string_view, std::string_view>> keys = {
      {"space", "Space"},
      {"tab", "Tab"},
      {"enter", "Enter"},
      {"return", "Enter"},
      {"escape", "Escape"},
      {"esc", "Escape"},
      {"backspace", "Backspace"},
      {"delete", "Delete"},
      {"del", "Delete"},
      {"insert", "Insert"},
      {"ins", "Insert"},
      {"home", "Home"},
      {"end", "End"},
      {"pageup", "PageUp"},
      {"pgup", "PageUp"},
      {"pagedown", "PageDown"},
      {"pgdn", "PageDown"},
      {"up", "Up"},
      {"arrowup", "Up"},
      {"down", "Down"},
      {"arrowdown", "Down"},
      {"left", "Left"},
      {"arrowleft", "Left"},
      {"right", "Right"},
      {"arrowright", "Right"},
      {"minus", "Minus"},
      {"equal", "Equal"},
      {"comma", "Comma"},
      {"period", "Period"},
      {"slash", "Slash"},
      {"backslash", "Backslash"},
      {"semicolon", "Semicolon"},
      {"quote", "Quote"},
      {"bracketleft", "BracketLeft"},
      {"bracketright", "BracketRight"},
      {"backquote", "Backquote"},
      {"printscreen", "PrintScreen"},
      {"pause", "Pause"},
  };
  return keys;
}

std::optional<std::string> key_named(const std::string& name) {
  // A single letter or digit stands for itself, upper-cased: "a" gives "A".
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
    return std::string(1, char(std::toupper(static_cast<unsigned char>(name[0]))));
  // Function keys f1 to f24 have two or three characters with only digits after the f and no
  // leading zero. "f7" gives "F7", while "f25", "f0" and "f07" are refused.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f' &&
      std::all_of(name.begin() + 1, name.end(), [](unsigned char c) { return std::isdigit(c); }) && name[1] != '0') {
    int number = std::stoi(name.substr(1));
    if (number >= 1 && number <= 24) return "F" + std::to_string(number);
    return std::nullopt;
  }
  for (const auto& [text, canonical] : named_keys())
    if (name == text) return std::string(canonical);
  return std::nullopt;
}

}  // namespace

// Splits on '+' and reads each part as a modifier or, once, as the key. An empty part (a trailing
// '+' or "++"), a second key, an unknown word or a missing key makes the whole text invalid. A
// repeated modifier is harmless. Example: " Ctrl + shift+F5 " gives Ctrl|Shift with key "F5".
std::optional<Shortcut> parse_shortcut(std::string_view text) {
  Shortcut shortcut;
  bool has_key = false;
  std::size_t start = 0;
  while (true) {
    std::size_t plus = text.find('+', start);
    std::string part = lower(trim(text.substr(start, plus == std::string_view::npos ? text.npos : plus - start)));
    if (part.empty()) return std::nullopt;
    if (auto bit = modifier_named(part)) {
      shortcut.modifiers |= *bit;
    } else if (auto key = key_named(part); key && !has_key) {
      shortcut.key = std::move(*key);
      has_key = true;
    } else {
      return std::nullopt;
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  if (!has_key) return std::nullopt;
  return shortcut;
}

// Maps canonical names to X keysym names: "PageUp" becomes "Prior", "Enter" becomes "Return", and
// a letter becomes its lower case. A name missing from the table passes through unchanged.
std::string keysym_name(const std::string& key) {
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
  // Letters by their unshifted keysym: Shift is a modifier of the shortcut.
  if (key.size() == 1) return std::string(1, char(std::tolower(static_cast<unsigned char>(key[0]))));
  if (auto it = named.find(key); it != named.end()) return it->second;
  return key;  // F1..F24 carry their keysym names
}

// Uses the same modifier order as gtk_accelerator with the portal's spellings: Ctrl+Shift+A gives
// "CTRL+SHIFT+a".
std::string portal_trigger(const Shortcut& shortcut) {
  std::string text;
  if (shortcut.modifiers & kCtrl) text += "CTRL+";
  if (shortcut.modifiers & kAlt) text += "ALT+";
  if (shortcut.modifiers & kShift) text += "SHIFT+";
  if (shortcut.modifiers & kSuper) text += "LOGO+";
  return text + keysym_name(shortcut.key);
}

// Readable form that keeps the canonical key, for example Control+Shift+PageUp. Each canonical
// name lower-cases to a known spelling, so parse_shortcut reads this text back to the same
// Shortcut.
std::string shortcut_text(const Shortcut& shortcut) {
  std::string text;
  if (shortcut.modifiers & kCtrl) text += "Control+";
  if (shortcut.modifiers & kAlt) text += "Alt+";
  if (shortcut.modifiers & kShift) text += "Shift+";
  if (shortcut.modifiers & kSuper) text += "Super+";
  return text + shortcut.key;
}

}  // namespace vantelo::platform
