#pragma once
// What the app says to Vantelo's GNOME Shell extension beyond the layer
// helper's lines (docs/GNOME.md): the keys the shell binds for the three
// actions, and the shell's answers about them. The shell names keys in GTK's
// accelerator syntax ("<Control><Alt>a").
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/shortcut.h"

namespace vantelo::platform::shell {

enum class KeyAction { arm, pulse, escape };

// The shortcut in GTK's accelerator syntax: "<Control><Alt><Shift><Super>"
// as held, then the key's X keysym name.
std::string gtk_accelerator(const Shortcut& shortcut);

// The keys to bind, in the app's own shortcut text; nothing: unbound.
struct KeyBindings {
  std::optional<std::string> arm, pulse, escape;
  bool operator==(const KeyBindings&) const = default;
};

// {"op":"keys","bind":{…}}, each shortcut as an accelerator (one that does not
// parse goes as null). No line feed.
std::string keys_line(const KeyBindings& keys);

// {"ev":"keys"}: the answer to a keys line, by action name.
struct KeysReport {
  std::vector<std::string> bound, taken, invalid;
};
// {"ev":"key"}: a bound key was pressed.
struct KeyPressed {
  KeyAction action;
};
// Any other line, for the layer session.
struct NotKeys {};

using KeysMessage = std::variant<NotKeys, KeysReport, KeyPressed>;

// Reads one report line. A keys or key report it cannot make sense of (a key
// for no action this app binds) is NotKeys: the layer session ignores those too.
KeysMessage decode_keys_report(std::string_view line);

// Why the shell did not bind some of the keys, for people, naming them as the
// app's shortcut text: nothing when every key offered was bound.
std::optional<std::string> keys_refusal(const KeysReport& report, const KeyBindings& offered);

}  // namespace vantelo::platform::shell
