/*
 * Handles the key-binding part of a line-based JSON protocol with a peer. keys_line offers GTK
 * accelerators for the three actions. decode_keys_report reads back either the outcome of binding
 * or a single key press. keys_refusal turns a failed outcome into a message that names the
 * shortcut texts the user typed.
 */
#include "platform/shell_protocol.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/json.h"
#include "core/json_depth.h"

namespace vantelo::platform::shell {
namespace {

// The wire names of the actions. Their order here is the order of the texts in refusal messages.
constexpr std::array<std::pair<KeyAction, const char*>, 3> kActions = {{
    {KeyAction::arm, "arm"},
    {KeyAction::pulse, "pulse"},
    {KeyAction::escape, "escape"},
}};

const std::optional<std::string>& offered_for(const KeyBindings& keys, KeyAction action) {
  switch (action) {
    case KeyAction::arm: return keys.arm;
    case KeyAction::pulse: return keys.pulse;
    case KeyAction::escape: return keys.escape;
  }
  // Not reached for the three listed actions; it returns arm rather than leave the function
  // without a value.
  return keys.arm;
}

// An action with no shortcut, or whose text does not parse, is sent as null.
Json accelerator_or_null(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  const auto shortcut = parse_shortcut(*text);
  return shortcut ? Json(gtk_accelerator(*shortcut)) : Json(nullptr);
}

// The action names in a list; entries of another kind are skipped.
std::vector<std::string> names_in(const Json& message, const char* key) {
  std::vector<std::string> names;
  const auto found = message.find(key);
  if (found == message.end() || !found->is_array()) return names;
  for (const Json& entry : *found)
    if (entry.is_string()) names.push_back(entry.get<std::string>());
  return names;
}

// The offered shortcut texts of the actions named.
std::vector<std::string> texts_of(const std::vector<std::string>& names, const KeyBindings& offered) {
  std::vector<std::string> texts;
  for (const auto& [action, name] : kActions) {
    const auto& text = offered_for(offered, action);
    if (text && std::find(names.begin(), names.end(), name) != names.end()) texts.push_back(*text);
  }
  return texts;
}

// Example: {"a","b"} with quote "'" gives 'a', 'b'.
std::string joined(const std::vector<std::string>& texts, std::string_view quote) {
  std::string text;
  for (const auto& one : texts) {
    if (!text.empty()) text += ", ";
    text += std::string(quote) + one + std::string(quote);
  }
  return text;
}

}  // namespace

std::string gtk_accelerator(const Shortcut& shortcut) {
  std::string text;
  if (shortcut.modifiers & kCtrl) text += "<Control>";
  if (shortcut.modifiers & kAlt) text += "<Alt>";
  if (shortcut.modifiers & kShift) text += "<Shift>";
  if (shortcut.modifiers & kSuper) text += "<Super>";
  return text + keysym_name(shortcut.key);
}

std::string keys_line(const KeyBindings& keys) {
  Json bind = Json::object();
  // Example: with arm set to "Ctrl+Shift+A" and pulse unset, bind maps arm to "<Control><Shift>a"
  // and pulse to null.
  for (const auto& [action, name] : kActions) bind[name] = accelerator_or_null(offered_for(keys, action));
  return Json{{"op", "keys"}, {"bind", bind}}.dump();
}

KeysMessage decode_keys_report(std::string_view line) {
  // Text nested too deeply is refused before parsing. Parsing with exceptions off marks bad text
  // as discarded instead of throwing.
  if (json_nests_deeper_than(line)) return NotKeys{};
  const Json message = Json::parse(line, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return NotKeys{};
  const auto ev = message.find("ev");
  if (ev == message.end() || !ev->is_string()) return NotKeys{};
  // An ev of "keys" carries the three outcome lists. An ev of "key" carries one press. Any other
  // ev, or an action name outside kActions, is NotKeys.
  if (*ev == "keys")
    return KeysReport{names_in(message, "bound"), names_in(message, "taken"), names_in(message, "invalid")};
  if (*ev != "key") return NotKeys{};
  const auto action = message.find("action");
  if (action == message.end() || !action->is_string()) return NotKeys{};
  for (const auto& [value, name] : kActions)
    if (*action == name) return KeyPressed{value};
  return NotKeys{};
}

std::optional<std::string> keys_refusal(const KeysReport& report, const KeyBindings& offered) {
  const auto invalid = texts_of(report.invalid, offered);
  const auto taken = texts_of(report.taken, offered);
  std::string why;
  // Example: invalid ["arm"] with arm "Ctrl+F" gives "'Ctrl+F' is not a shortcut this platform can
  // register". Taken texts are listed without quotes, and both clauses join with "; ".
  if (!invalid.empty())
    why = joined(invalid, "'") + (invalid.size() > 1 ? " are" : " is") + " not a shortcut this platform can register";
  if (!taken.empty()) {
    if (!why.empty()) why += "; ";
    why += joined(taken, "") + (taken.size() > 1 ? " are" : " is") +
           " already taken by the desktop or another program: choose another key";
  }
  if (why.empty()) return std::nullopt;
  return why;
}

}  // namespace vantelo::platform::shell
