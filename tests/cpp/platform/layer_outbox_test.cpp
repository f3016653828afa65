// What waits for a helper that reads slower than lines come: only the
// newest state of each kind of mark, every control line, in sending order.
#include "platform/layer_outbox.h"

#include <gtest/gtest.h>

#include "platform/layer_protocol.h"

namespace vantelo::platform::layer {
namespace {

// Each mark builder varies only x, so drain's short form, such as "wisp 0.3", shows which push
// survived.
Outgoing wisp(double x) { return event_outgoing("wisp", Json{{"x", x}, {"y", 0.5}, {"a", 1}}); }
Outgoing pulse(double x) { return event_outgoing("pulse", Json{{"x", x}, {"y", 0.5}, {"b", 0}}); }
// The note id m is a Json, so tests can give the number 7 and the string "7"; the outbox keeps
// those as two notes.
Outgoing text(const Json& id, const std::string& s) {
  return event_outgoing("text", Json{{"m", id}, {"x", 0.5}, {"y", 0.5}, {"s", s}, {"end", 0}, {"keep", 0}});
}
// A null payload carries no "from", and the cases show such a clear-marks removes every sender's
// notes.
Outgoing clear() { return event_outgoing("clear-marks", nullptr); }

// The same marks from one of several hosts.
Json from(const std::string& id) { return Json{{"id", id}, {"slot", 1}}; }
// Rebuilds make's line with a "from" object added to its payload, keeping the same event name. It
// relies on make(x).line being a JSON object with "name" and "payload".
Outgoing with_sender(Outgoing (*make)(double), double x, const std::string& id) {
  Json line = Json::parse(make(x).line);
  Json payload = line["payload"];
  payload["from"] = from(id);
  return event_outgoing(line["name"].get<std::string>(), payload);
}
Outgoing text_from(const std::string& id, const std::string& m, const std::string& s) {
  return event_outgoing("text",
                        Json{{"m", m}, {"x", 0.5}, {"y", 0.5}, {"s", s}, {"end", 0}, {"keep", 0}, {"from", from(id)}});
}
Outgoing clear_from(const std::string& id) { return event_outgoing("clear-marks", Json{{"from", from(id)}}); }
// Its payload holds a bare id rather than a "from" object, so drain ends it with the id and no "@"
// suffix.
Outgoing forget(const std::string& id) { return event_outgoing("forget-sender", Json{{"id", id}}); }
// Control lines go through kept_line; the first case shows none of them is ever dropped or merged.
Outgoing show() { return kept_line(overlay_show_line("DP-1")); }
Outgoing hide() { return kept_line(overlay_hide_line()); }
Outgoing arm() { return kept_line(pointer_line(PlainRect{0, 0, 10, 10})); }

// Each waiting line, short: "wisp 0.25", "text \"a\" hi", "pulse 0.1",
// "clear-marks", "overlay true", "pointer", "forget-sender b"; a mark of a
// sender ends in "@id".
std::vector<std::string> drain(Outbox& outbox) {
  std::vector<std::string> lines;
  // Popping until empty gives the waiting lines in the order the outbox hands them out, and leaves
  // it empty.
  while (!outbox.empty()) {
    const Json line = Json::parse(outbox.pop());
    // Control lines have no payload, so this is null for them; that is why the sender check below
    // tests is_object first.
    const Json payload = line.value("payload", Json());
    std::string short_line;
    if (line["op"] == "overlay") {
      short_line = "overlay " + line["show"].dump();
    } else if (line["op"] == "pointer") {
      short_line = "pointer";
    } else if (line["name"] == "text") {
      // dump keeps JSON quoting, so a string id prints as "a", a number as 7, and a missing id as
      // null.
      short_line = "text " + payload.value("m", Json()).dump() + " " + payload["s"].get<std::string>();
    } else if (line["name"] == "clear-marks") {
      short_line = "clear-marks";
    } else if (line["name"] == "forget-sender") {
      short_line = "forget-sender " + payload["id"].get<std::string>();
    } else {
      // Only wisp and pulse reach here, shown by name and x, for example "pulse 0.2".
      short_line = line["name"].get<std::string>() + " " + payload["x"].dump();
    }
    if (payload.is_object() && payload.contains("from")) short_line += " @" + payload["from"]["id"].get<std::string>();
    lines.push_back(short_line);
  }
  return lines;
}

struct Case {
  const char* what;
  std::vector<Outgoing> pushed;
  std::vector<std::string> waiting;
  // The sum of push's return values over the pushed lines.
  std::size_t dropped;
};

TEST(LayerOutbox, KeepsTheNewestOfEachMarkAndEveryControlLineInSendingOrder) {
  // Last case traced: the first clear-marks drops text "a" 1, and the second clear-marks drops the
  // first one, which makes 2 drops. The wisp and pulse pushed before a clear-marks are kept.
  const Case cases[] = {
      {"control lines are never dropped",
       {show(), hide(), show(), arm(), hide()},
       {"overlay true", "overlay false", "overlay true", "pointer", "overlay false"},
       0},
      {"only the newest wisp waits, at its own place",
       {wisp(0.1), show(), wisp(0.2), wisp(0.3)},
       {"overlay true", "wisp 0.3"},
       2},
      {"the newest text of each note, in the order of the newest",
       {text("a", "h"), text("b", "x"), text("a", "hi"), text(7, "n"), text("7", "s")},
       {"text \"b\" x", "text \"a\" hi", "text 7 n", "text \"7\" s"},
       1},
      {"a text without an id is ignored by the overlay and kept once",
       {event_outgoing("text", 5), event_outgoing("text", Json{{"s", "1"}})},
       {"text null 1"},
       1},
      {"clear-marks removes the notes and clears waiting before it, not what follows",
       {text("a", "1"), wisp(0.1), clear(), pulse(0.2), clear(), text("a", "2")},
       {"wisp 0.1", "pulse 0.2", "clear-marks", "text \"a\" 2"},
       2},
  };
  for (const auto& c : cases) {
    Outbox outbox;
    std::size_t dropped = 0;
    // Each push returns how many waiting lines it removed, and those counts add up to the case's
    // dropped value.
    for (auto line : c.pushed) dropped += outbox.push(std::move(line));
    EXPECT_EQ(drain(outbox), c.waiting) << c.what;
    EXPECT_EQ(dropped, c.dropped) << c.what;
  }
}

TEST(LayerOutbox, EachSenderKeepsItsOwnNewestMarks) {
  // Third case traced: clear @b drops b's note, clear @a drops a's note, and the second clear @b
  // drops the first clear @b, which makes 3 drops. The implicit sender's note stays.
  const Case cases[] = {
      {"the newest wisp of each sender waits, the implicit sender's too",
       {with_sender(wisp, 0.1, "a"), wisp(0.2), with_sender(wisp, 0.3, "b"), with_sender(wisp, 0.4, "a"), wisp(0.5)},
       {"wisp 0.3 @b", "wisp 0.4 @a", "wisp 0.5"},
       2},
      {"two senders' notes of one id are two notes",
       {text_from("a", "n", "1"), text_from("b", "n", "1"), text("n", "1"), text_from("a", "n", "2")},
       {"text \"n\" 1 @b", "text \"n\" 1", "text \"n\" 2 @a"},
       1},
      {"a sender's clear-marks removes only that sender's notes and clears",
       {text_from("a", "n", "1"), text_from("b", "n", "1"), text("n", "1"), clear_from("b"), clear_from("a"),
        clear_from("b")},
       {"text \"n\" 1", "clear-marks @a", "clear-marks @b"},
       3},
      {"clear-marks without a sender removes every sender's notes and clears",
       {text_from("a", "n", "1"), clear_from("b"), text("m", "1"), clear()},
       {"clear-marks"},
       3},
      {"a clear-marks the overlay refuses removes nothing",
       {text("n", "1"), event_outgoing("clear-marks", 5)},
       {"text \"n\" 1", "clear-marks"},
       0},
      {"forget-sender is never dropped, nor drops",
       {with_sender(wisp, 0.1, "a"), forget("a"), forget("a"), with_sender(wisp, 0.2, "a")},
       {"forget-sender a", "forget-sender a", "wisp 0.2 @a"},
       1},
  };
  for (const auto& c : cases) {
    Outbox outbox;
    std::size_t dropped = 0;
    for (auto line : c.pushed) dropped += outbox.push(std::move(line));
    EXPECT_EQ(drain(outbox), c.waiting) << c.what;
    EXPECT_EQ(dropped, c.dropped) << c.what;
  }
}

TEST(LayerOutbox, KeepsNoMorePulsesOrNotesThanTheOverlayDoes) {
  // Both limits are 2. Pulse 0.1 and note "a" are pushed out by the third pulse and the third
  // note, which makes 2 drops. The show line keeps its place between them.
  Outbox outbox({2, 2});
  std::size_t dropped = 0;
  for (auto line : {pulse(0.1), text("a", "1"), pulse(0.2), text("b", "1"), show(), pulse(0.3), text("c", "1")})
    dropped += outbox.push(std::move(line));
  EXPECT_EQ(drain(outbox),
            (std::vector<std::string>{"pulse 0.2", "text \"b\" 1", "overlay true", "pulse 0.3", "text \"c\" 1"}));
  EXPECT_EQ(dropped, 2u);
}

TEST(LayerOutbox, AFloodOfOneNoteKeepsOneLine) {
  Outbox outbox;
  const std::string body(6000, 'x');
  std::size_t dropped = 0;
  // All 2000 texts share id "n", so each push after the first drops the one line waiting, whatever
  // the body size.
  for (int i = 0; i < 2000; ++i) dropped += outbox.push(text("n", body + std::to_string(i)));
  EXPECT_EQ(outbox.size(), 1u);
  EXPECT_EQ(dropped, 1999u);
  // Only the last body, suffix 1999, is left.
  EXPECT_EQ(drain(outbox), std::vector<std::string>{"text \"n\" " + body + "1999"});
}

}  // namespace
}  // namespace vantelo::platform::layer
