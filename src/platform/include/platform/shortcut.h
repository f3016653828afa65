#pragma once
// Global shortcut texts such as "Alt+Shift+A": modifier names and one key name
// joined by "+". Two texts that name the same combination parse to equal
// values ("Ctrl+Option+G" and "alt+control+g").
#include <optional>
#include <string>
#include <string_view>

namespace vantelo::platform {

enum ShortcutModifier : unsigned {
  kAlt = 1u << 0,    // Alt, Option
  kCtrl = 1u << 1,   // Control, Ctrl
  kShift = 1u << 2,  // Shift
  kSuper = 1u << 3,  // Super, Command, Cmd, Meta
};

struct Shortcut {
  unsigned modifiers = 0;
  // The key's canonical name: "A".."Z", "0".."9", "F1".."F24", or a named key
  // such as "Space", "Enter", "PageUp".
  std::string key;
  bool operator==(const Shortcut&) const = default;
};

// Names are matched without regard to letter case and may carry spaces around
// them. Fails on an empty part, an unknown name, no key or more than one key.
std::optional<Shortcut> parse_shortcut(std::string_view text);

// The X keysym name of a canonical key name ("A" -> "a", "Enter" -> "Return").
std::string keysym_name(const std::string& key);

// The shortcut as the desktop portal's preferred trigger: "CTRL+ALT+SHIFT+g".
std::string portal_trigger(const Shortcut& shortcut);

// The canonical text: modifiers in the order Control, Alt, Shift, Super, then the key.
std::string shortcut_text(const Shortcut& shortcut);

}  // namespace vantelo::platform
