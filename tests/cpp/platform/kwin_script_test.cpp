/*
 * Tests the KWin script builder and the readers for what those scripts send back. listing_script
 * and follow_script embed a report target, a request number and either a pid or a window id as
 * `var name = value;` lines, which value_of parses back as JSON to show that outside strings stay
 * literal. read_window_list and read_follow_report turn replies into windows and follow reports
 * and refuse malformed ones. window_number maps a window's id string to a number, and stack_of
 * with window_at picks the topmost eligible window under a point.
 */
#include "platform/kwin_script.h"

#include <gtest/gtest.h>

#include "core/json.h"

namespace vantelo::platform::kwin {
namespace {

// The value a script's `var name = ...;` line gives, read back as JSON.
Json value_of(const std::string& script, const std::string& name) {
  const std::string start = "var " + name + " = ";
  const auto at = script.find(start);
  if (at == std::string::npos) return Json();
  const auto from = at + start.size();
  const auto end = script.find(";\n", from);
  // Takes the text after the first "var name = " up to the next ";\n"; with exceptions off, text
  // that is not JSON gives a discarded value, so the comparisons fail instead of throwing.
  return Json::parse(script.substr(from, end - from), nullptr, false);
}

TEST(KwinScripts, OutsideStringsStayStringLiterals) {
  // Quotes, a line end, a line separator JavaScript once took for a line
  // end, and a script of its own: each must come back as the same string.
  const std::string hostile = "a\"b'c\\\n\xE2\x80\xA8\"); callDBus('x'); (\"";
  // Every field of the target carries the hostile text, so each place it is written into a script
  // is checked.
  const ReportTarget target{hostile, "/path" + hostile, "iface" + hostile};
  for (const std::string& script : {listing_script(target, 7, 42), follow_script(target, 7, hostile)}) {
    const Json where = value_of(script, "vanteloTarget");
    ASSERT_TRUE(where.is_array()) << script;
    EXPECT_EQ(where, Json::array({target.service, target.path, target.interface}));
    EXPECT_EQ(value_of(script, "vanteloRequest"), 7);
    // Characters such as the line separator must be escaped, so every byte of the script is below
    // 0x80.
    for (unsigned char c : script) EXPECT_LT(c, 0x80) << "only ASCII reaches KWin";
  }
  EXPECT_EQ(value_of(follow_script(target, 7, hostile), "vanteloWindow"), hostile);
  EXPECT_EQ(value_of(listing_script(target, 7, 42), "vanteloOwnPid"), 42);
}

TEST(KwinReports, AListingGivesEveryWindow) {
  // The second window has no "eligible" key, and a window without one reads as not eligible.
  auto list = read_window_list(R"({"request":3,"windows":[
      {"id":"{a}","title":"Call","x":10,"y":20,"w":640,"h":400,"stacking":1,"eligible":true},
      {"id":"{b}","title":"","x":0,"y":0,"w":5,"h":5,"stacking":0}]})");
  ASSERT_TRUE(list) << list.error();
  EXPECT_EQ(list.value().request, 3u);
  ASSERT_EQ(list.value().windows.size(), 2u);
  const KwinWindow& call = list.value().windows[0];
  EXPECT_EQ(call.uuid, "{a}");
  EXPECT_EQ(call.title, "Call");
  EXPECT_EQ(call.frame, (Box{10, 20, 640, 400}));
  EXPECT_EQ(call.stacking, 1);
  EXPECT_TRUE(call.eligible);
  EXPECT_FALSE(list.value().windows[1].eligible) << "a window not said to be eligible is not";
}

TEST(KwinReports, AFollowReportSaysWhereTheWindowIs) {
  struct Case {
    const char* json;
    WindowPresence presence;
    Box frame;
  };
  // "shown" and "hidden" both carry a frame; "gone" needs no id or frame and leaves the frame at
  // its default Box.
  const Case cases[] = {
      {R"({"request":9,"presence":"shown","id":"{a}","title":"Call","x":1,"y":2,"w":3,"h":4})",
       WindowPresence::shown,
       {1, 2, 3, 4}},
      {R"({"request":9,"presence":"hidden","id":"{a}","title":"Call","x":1,"y":2,"w":3,"h":4})",
       WindowPresence::hidden,
       {1, 2, 3, 4}},
      {R"({"request":9,"presence":"gone"})", WindowPresence::gone, {}},
  };
  for (const Case& c : cases) {
    auto report = read_follow_report(c.json);
    ASSERT_TRUE(report) << c.json << ": " << report.error();
    EXPECT_EQ(report.value().request, 9u);
    EXPECT_EQ(report.value().report.presence, c.presence) << c.json;
    EXPECT_EQ(report.value().report.client, c.frame) << c.json;
  }
  EXPECT_EQ(read_follow_report(R"({"request":1,"presence":"shown","id":"x","title":"T","x":0,"y":0,"w":1,"h":1})")
                .value()
                .report.title,
            "T");
}

TEST(KwinReports, WhatNoScriptOfOursSendsIsRefused) {
  // Arrays nested 600 deep, put where the window list belongs; the reader is expected to refuse
  // this.
  const std::string deep = std::string(600, '[') + std::string(600, ']');
  // Each lacks something: an object, a request, a non-negative request, a windows array, a window
  // id, a numeric x, or an h.
  const char* const lists[] = {
      "not json",
      "[]",
      R"({"windows":[]})",
      R"({"request":-1,"windows":[]})",
      R"({"request":1})",
      R"({"request":1,"windows":{}})",
      R"({"request":1,"windows":[{"title":"no id","x":0,"y":0,"w":1,"h":1}]})",
      R"({"request":1,"windows":[{"id":"a","x":"0","y":0,"w":1,"h":1}]})",
      R"({"request":1,"windows":[{"id":"a","x":0,"y":0,"w":1}]})",
  };
  for (const char* json : lists) EXPECT_FALSE(read_window_list(json)) << json;
  EXPECT_FALSE(read_window_list(R"({"request":1,"windows":)" + deep + "}"));
  // Each lacks a request or presence, names an unknown presence, or is "shown" without w and h or
  // without an id.
  const char* const reports[] = {
      R"({"presence":"gone"})",
      R"({"request":1})",
      R"({"request":1,"presence":"moved","id":"a","x":0,"y":0,"w":1,"h":1})",
      R"({"request":1,"presence":"shown","id":"a","x":0,"y":0})",
      R"({"request":1,"presence":"shown","x":0,"y":0,"w":1,"h":1})",
  };
  for (const char* json : reports) EXPECT_FALSE(read_follow_report(json)) << json;
}

TEST(KwinWindows, NumbersAreStableDistinctAndExactInAPage) {
  const std::string a = "{17843fa9-0c25-4ba2-a663-5c18f02093c7}";
  const std::string b = "{16c04174-30fe-4500-9aa9-264299276fdc}";
  // The same text in a separate string gives the same number, so the number depends on the id's
  // content alone.
  EXPECT_EQ(window_number(a), window_number(std::string(a)));
  EXPECT_NE(window_number(a), window_number(b));
  for (const std::string& uuid : {a, b, std::string()}) {
    EXPECT_GT(window_number(uuid), 0u);
    // Every number, even for an empty id, is above zero and below 2^53, so a JavaScript number
    // holds it exactly.
    EXPECT_LT(window_number(uuid), std::uint64_t(1) << 53);
  }
}

TEST(KwinWindows, TheTopmostEligibleWindowUnderThePointIsChosen) {
  // Listed in KWin's own order, not the stacking order.
  const std::vector<KwinWindow> windows = {
      {"{top}", "Ours", {0, 0, 500, 500}, 5, false},
      {"{call}", "Call", {100, 100, 640, 400}, 3, true},
      {"{bottom}", "Editor", {0, 0, 1280, 800}, 1, true},
  };
  // window_at works down from the highest stacking value: {top} (5) is not eligible and is passed
  // over, {call} (3) covers 100..740 by 100..500, and only {bottom} (1) spans 0..1280 by 0..800,
  // so x 2000 finds nothing.
  const auto stack = stack_of(windows);
  EXPECT_EQ(platform::window_at(stack, {200, 200}), window_number("{call}"));
  EXPECT_EQ(platform::window_at(stack, {50, 50}), window_number("{bottom}")) << "our own window is passed over";
  EXPECT_EQ(platform::window_at(stack, {1000, 700}), window_number("{bottom}"));
  EXPECT_EQ(platform::window_at(stack, {2000, 700}), std::nullopt);
}

}  // namespace
}  // namespace vantelo::platform::kwin
