/*
 * Tests parsing shortcut texts such as "Alt+Shift+A" into a Shortcut made of modifier bits and one
 * canonical key name. It also tests the two ways a Shortcut is spelled back out: canonical text
 * that parses to an equal value, and a desktop portal trigger. Parsing ignores case, accepts
 * aliases for modifiers and keys, trims spaces around parts and folds repeated modifiers. It
 * refuses any text that is not exactly one known key.
 */
#include "platform/shortcut.h"

#include <gtest/gtest.h>

namespace vantelo::platform {
namespace {

// expected is nullopt when the text must be refused.
struct ParseCase {
  const char* text;
  std::optional<Shortcut> expected;
};

// Aliases collapse: ctrl to kCtrl, option to kAlt, and Command, Cmd, Meta and Super to kSuper.
// Return becomes Enter, Esc becomes Escape and PgDn becomes PageDown. Letters and F keys are
// upper-cased. F keys run from F1 to F24 with no leading zero, and a non-ASCII letter or a
// two-letter key is refused.
TEST(ParseShortcut, ReadsModifiersAndOneKey) {
  const ParseCase cases[] = {
      {"Alt+Shift+A", Shortcut{kAlt | kShift, "A"}},
      {"Alt+Shift+B", Shortcut{kAlt | kShift, "B"}},
      {"Control+Alt+Shift+G", Shortcut{kCtrl | kAlt | kShift, "G"}},
      {"ctrl+option+g", Shortcut{kCtrl | kAlt, "G"}},
      {"Command+Shift+7", Shortcut{kSuper | kShift, "7"}},
      {"Cmd+F12", Shortcut{kSuper, "F12"}},
      {"Meta+f24", Shortcut{kSuper, "F24"}},
      {"Super+Space", Shortcut{kSuper, "Space"}},
      {" Alt + Return ", Shortcut{kAlt, "Enter"}},
      {"Shift+Esc", Shortcut{kShift, "Escape"}},
      {"Alt+PgDn", Shortcut{kAlt, "PageDown"}},
      {"F5", Shortcut{0, "F5"}},
      {"Alt+Alt+A", Shortcut{kAlt, "A"}},
      // Not shortcuts: no key, two keys, empty parts, unknown names, out-of-range F keys.
      {"", std::nullopt},
      {"Alt+Shift", std::nullopt},
      {"Alt+A+B", std::nullopt},
      {"Alt++A", std::nullopt},
      {"Alt+A+", std::nullopt},
      {"Hyper+A", std::nullopt},
      {"Alt+F25", std::nullopt},
      {"Alt+F0", std::nullopt},
      {"Alt+F01", std::nullopt},
      {"Alt+Ä", std::nullopt},
      {"Alt+Shift+AB", std::nullopt},
  };
  // The text is streamed in quotes, so empty and space-padded cases show plainly in a failure.
  for (const auto& c : cases) EXPECT_EQ(parse_shortcut(c.text), c.expected) << "text: \"" << c.text << "\"";
}

// Because aliases and order are normalised, equal parsed values mean the same key combination.
TEST(ParseShortcut, TextsNamingTheSameCombinationAreEqual) {
  const std::pair<const char*, const char*> same[] = {
      {"Alt+Shift+A", "shift+alt+a"},
      {"Option+Command+K", "Meta+Alt+K"},
      {"Ctrl+Enter", "Control+Return"},
  };
  for (const auto& [a, b] : same) EXPECT_EQ(parse_shortcut(a), parse_shortcut(b)) << a << " vs " << b;
  EXPECT_NE(parse_shortcut("Alt+Shift+A"), parse_shortcut("Alt+Shift+B"));
  // Dropping one modifier makes a different shortcut.
  EXPECT_NE(parse_shortcut("Alt+Shift+A"), parse_shortcut("Alt+A"));
}

// Canonical text orders modifiers Control, Alt, Shift, Super and uses canonical key names. The
// lower-case, mixed-order input therefore comes out fixed and parses back to an equal value.
TEST(ShortcutText, IsCanonicalAndParsesBack) {
  auto shortcut = parse_shortcut("shift+super+alt+ctrl+pgup");
  ASSERT_TRUE(shortcut);
  EXPECT_EQ(shortcut_text(*shortcut), "Control+Alt+Shift+Super+PageUp");
  EXPECT_EQ(parse_shortcut(shortcut_text(*shortcut)), shortcut);
}

// The desktop portal reads triggers as upper-case modifiers and an XKB keysym
// name; a letter with Shift is still the lower-case keysym.
TEST(PortalTrigger, SpellsModifiersAndTheKeysym) {
  // Control is spelled CTRL and Super LOGO; Enter becomes Return and PageDown becomes Next. A lone
  // key has no "+".
  const std::pair<const char*, const char*> cases[] = {
      {"Alt+Shift+A", "ALT+SHIFT+a"},
      {"Control+Alt+Shift+G", "CTRL+ALT+SHIFT+g"},
      {"super+f12", "LOGO+F12"},
      {"ctrl+enter", "CTRL+Return"},
      {"alt+pgdn", "ALT+Next"},
      {"shift+quote", "SHIFT+apostrophe"},
      {"7", "7"},
  };
  for (const auto& [text, trigger] : cases) {
    auto shortcut = parse_shortcut(text);
    ASSERT_TRUE(shortcut) << text;
    EXPECT_EQ(portal_trigger(*shortcut), trigger) << text;
  }
}

}  // namespace
}  // namespace vantelo::platform
