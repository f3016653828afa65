/*
 * Tests the line protocol spoken with a shell helper process. Shortcut texts are parsed, turned
 * into GTK accelerator strings and packed by keys_line into one "keys" request that binds the
 * three actions arm, pulse and escape. The helper's JSON reply lines go through
 * decode_keys_report, which yields a key press, a keys report or NotKeys. keys_refusal then turns
 * a report into a message that names the refused keys in the text the user typed.
 */
#include "platform/shell_protocol.h"

#include <gtest/gtest.h>

#include "core/json.h"

namespace vantelo::platform::shell {
namespace {

// Modifiers always come out in the order Control, Alt, Shift, Super, whatever order the text used.
// Key names become keysym names: Enter becomes Return, PageUp becomes Prior, and a letter becomes
// lower case.
TEST(GtkAccelerator, ModifiersInBracketsThenTheKeysym) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"Alt+Shift+A", "<Alt><Shift>a"},
      {"Control+Alt+Shift+G", "<Control><Alt><Shift>g"},
      {"shift+ctrl+super+alt+z", "<Control><Alt><Shift><Super>z"},
      {"Cmd+7", "<Super>7"},
      {"F12", "F12"},
      {"Alt+Enter", "<Alt>Return"},
      {"Control+PageUp", "<Control>Prior"},
      {"Alt+Space", "<Alt>space"},
      {"Alt+Quote", "<Alt>apostrophe"},
      {"Shift+Backquote", "<Shift>grave"},
  };
  // parse_shortcut's result is dereferenced without a check, so every text here must parse; the
  // streamed text names the failing case.
  for (const auto& c : cases) EXPECT_EQ(gtk_accelerator(*parse_shortcut(c.text)), c.expected) << c.text;
}

TEST(KeysLine, BindsEachActionOrNull) {
  // Comparing parsed JSON rather than raw strings makes the check independent of field order and
  // spacing. The three entries map in order to arm, pulse and escape.
  EXPECT_EQ(Json::parse(keys_line({"Alt+Shift+A", "Alt+Shift+B", "Control+Alt+Shift+G"})),
            Json::parse(R"({"op":"keys","bind":{"arm":"<Alt><Shift>a","pulse":"<Alt><Shift>b",)"
                        R"("escape":"<Control><Alt><Shift>g"}})"));
  // Unbound, and a text no one can bind, both go as null: never a key the user did not choose.
  EXPECT_EQ(Json::parse(keys_line({std::nullopt, "Alt+Nothing", std::nullopt})),
            Json::parse(R"({"op":"keys","bind":{"arm":null,"pulse":null,"escape":null}})"));
  // Even with no bindings, the request holds no line break.
  EXPECT_EQ(keys_line({}).find('\n'), std::string::npos);
}

TEST(DecodeKeysReport, KeyPressesByAction) {
  // A thousand nested arrays; decoding must treat input this deep as NotKeys.
  const std::string kTooDeep = std::string(1000, '[') + std::string(1000, ']');
  struct Case {
    const char* line;
    std::optional<KeyAction> expected;
  };
  // A key press needs ev "key" and an action that is exactly one of the three lower-case names.
  // Fields such as "at" are ignored. Wrong case, unknown names, non-string actions, other events,
  // non-objects and unparsable text all give NotKeys.
  const Case cases[] = {
      {R"({"ev":"key","action":"arm"})", KeyAction::arm},
      {R"({"ev":"key","action":"pulse"})", KeyAction::pulse},
      {R"({"ev":"key","action":"escape","at":12})", KeyAction::escape},
      {R"({"ev":"key","action":"Arm"})", std::nullopt},
      {R"({"ev":"key","action":"quit"})", std::nullopt},
      {R"({"ev":"key","action":1})", std::nullopt},
      {R"({"ev":"key"})", std::nullopt},
      {R"({"ev":"ready","layer_shell":true})", std::nullopt},
      {R"({"ev":"pointer","x":1,"y":2,"left":0,"right":0})", std::nullopt},
      {"not json", std::nullopt},
      {"[1]", std::nullopt},
      {kTooDeep.c_str(), std::nullopt},
  };
  for (const auto& c : cases) {
    const KeysMessage message = decode_keys_report(c.line);
    if (c.expected) {
      // ASSERT leaves the whole test on the first wrong kind, before std::get could throw.
      ASSERT_TRUE(std::holds_alternative<KeyPressed>(message)) << c.line;
      EXPECT_EQ(std::get<KeyPressed>(message).action, *c.expected) << c.line;
    } else {
      EXPECT_TRUE(std::holds_alternative<NotKeys>(message)) << c.line;
    }
  }
}

TEST(DecodeKeysReport, KeysReportListsKeepOnlyNames) {
  // Only string entries of a list are kept: 3 and null drop out of taken. invalid is a string
  // rather than a list, so it reads as empty.
  const auto message =
      decode_keys_report(R"({"ev":"keys","bound":["arm"],"taken":["pulse",3,null],"invalid":"escape"})");
  ASSERT_TRUE(std::holds_alternative<KeysReport>(message));
  const auto& report = std::get<KeysReport>(message);
  EXPECT_EQ(report.bound, std::vector<std::string>{"arm"});
  EXPECT_EQ(report.taken, std::vector<std::string>{"pulse"});
  EXPECT_TRUE(report.invalid.empty());
}

TEST(KeysRefusal, NamesTheRefusedKeysAsTheUserTypedThem) {
  // Reported action names map back by position: arm to the first text, pulse to the second, escape
  // to the third.
  const KeyBindings offered{"Alt+Shift+A", "Alt+Shift+B", "Control+Alt+Shift+G"};
  struct Case {
    KeysReport report;
    std::optional<std::string> expected;
  };
  // Each report is {bound, taken, invalid}. With all keys bound there is no message. Taken keys
  // are joined with ", " and take "is" or "are" by count. Invalid keys are quoted. When both kinds
  // occur, the invalid part comes first and the two are joined by "; ".
  const Case cases[] = {
      {{{"arm", "pulse", "escape"}, {}, {}}, std::nullopt},
      {{{"arm"}, {"pulse"}, {}}, "Alt+Shift+B is already taken by the desktop or another program: choose another key"},
      {{{}, {"arm", "pulse"}, {}},
       "Alt+Shift+A, Alt+Shift+B are already taken by the desktop or another program: choose another key"},
      {{{"arm", "pulse"}, {}, {"escape"}}, "'Control+Alt+Shift+G' is not a shortcut this platform can register"},
      {{{}, {"pulse"}, {"arm"}},
       "'Alt+Shift+A' is not a shortcut this platform can register; Alt+Shift+B is already taken by the desktop "
       "or another program: choose another key"},
      // Names of actions the app never offered a key for say nothing.
      {{{}, {"dance"}, {}}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(keys_refusal(c.report, offered), c.expected);
  // pulse is reported taken but was offered no key, so again nothing is said.
  EXPECT_EQ(keys_refusal({{}, {"pulse"}, {}}, {"Alt+Shift+A", std::nullopt, std::nullopt}), std::nullopt);
}

}  // namespace
}  // namespace vantelo::platform::shell
