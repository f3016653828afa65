/*
 * Checks Room, which keeps the members of one room, delivers frames to each local member's Outbox
 * and reports what it did with each incoming text. RecordingOutbox stores every delivered frame,
 * so tests compare exact bytes. The RoomWithThree fixture builds a three-member room and clears
 * its join traffic before each test body runs. The tests follow a member's life: join sends hello
 * to the newcomer and join to the others, handle routes a client message by its kind, and leave
 * announces the departure once. Members of other nodes are listed and announced but never sent
 * anything.
 */
#include "core/room.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace vantelo::relay;

namespace {

struct RecordingOutbox : Outbox {
  std::vector<std::string> frames;
  // The frame is dereferenced and pushed into the vector as a string, so the recording holds its
  // own copy of the text.
  void deliver(const Frame& frame) override { frames.push_back(*frame); }
};

// A room with a host "A" and two guests "B" and "C", their join traffic
// already cleared away.
class RoomWithThree : public ::testing::Test {
 protected:
  // All three join before clear(), so every box starts empty and a test sees only the frames its
  // own actions cause.
  void SetUp() override {
    add({"A", Role::point, "host"});
    add({"B", Role::view, "guest"});
    add({"C", Role::view, "guest"});
    clear();
  }

  void add(const MemberInfo& info) {
    auto box = std::make_shared<RecordingOutbox>();
    // The fixture holds the shared_ptr in boxes. The quiet-leave test expects delivery to stop
    // once this map drops its pointer, so the room must not keep an outbox alive by itself.
    boxes[info.id] = box;
    room.join(info, box);
  }

  void clear() {
    for (auto& [id, box] : boxes) box->frames.clear();
  }

  // at() throws for an unknown id, so a mistyped id fails loudly instead of reading an empty list.
  std::vector<std::string>& got(const std::string& id) { return boxes.at(id)->frames; }

  Room room;
  std::map<std::string, std::shared_ptr<RecordingOutbox>> boxes;
};

}  // namespace

TEST_F(RoomWithThree, RoutesEveryKindAsTheProtocolSays) {
  struct Case {
    const char* name;
    const char* from;
    std::string in;
    Handled what;
    // The expected frames for each recipient are in delivery order.
    std::map<std::string, std::vector<std::string>> expected;  // recipients not listed get nothing
  };
  const std::string p = R"({"k":"p","x":0.25,"y":0.5,"a":1,"t":1700000000000})";
  const std::string c = R"({"k":"c","x":0.1,"y":0.9,"b":2,"t":1})";
  const std::string txt = R"({"k":"txt","m":"n1","x":0.5,"y":0.5,"s":"héllo \"you\"","end":0,"keep":1,"t":2})";
  const std::string clr = R"({"k":"clr"})";
  const std::string spaced = "{ \"t\" : 5 , \"k\" : \"p\" , \"x\" : 1e-1 } \n";
  // What the others get: the sender's fields as sent, and its id last.
  const std::string p_from_a = R"({"k":"p","x":0.25,"y":0.5,"a":1,"t":1700000000000,"id":"A"})";
  const std::string c_from_a = R"({"k":"c","x":0.1,"y":0.9,"b":2,"t":1,"id":"A"})";
  const std::string txt_from_a =
      R"({"k":"txt","m":"n1","x":0.5,"y":0.5,"s":"héllo \"you\"","end":0,"keep":1,"t":2,"id":"A"})";
  const std::string clr_from_a = R"({"k":"clr","id":"A"})";
  // The id is inserted just before the closing brace, after whatever spacing the sender left
  // there. The space and newline after the object are kept as they were.
  const std::string spaced_from_a = "{ \"t\" : 5 , \"k\" : \"p\" , \"x\" : 1e-1 ,\"id\":\"A\"} \n";
  const std::string p_from_b = R"({"k":"p","x":0.25,"y":0.5,"a":1,"t":1700000000000,"id":"B"})";
  const std::string forged = R"({"k":"clr","id":"C"})";
  // A forged id is left in place and the real one is appended after it, so a reader that keeps the
  // last duplicate key sees the sender's own id.
  const std::string forged_from_a = R"({"k":"clr","id":"C","id":"A"})";
  // Notable cases: ping is answered only to its sender, with t echoed raw or left out. geo is
  // rebuilt with id placed before g rather than appended. hello, leave, unknown or non-string
  // kinds, a sender that is not a member and malformed frames are all ignored, with nothing
  // delivered.
  Case cases[] = {
      {"p to the others with the sender's id", "A", p, Handled::forwarded, {{"B", {p_from_a}}, {"C", {p_from_a}}}},
      {"c to the others with the sender's id", "A", c, Handled::forwarded, {{"B", {c_from_a}}, {"C", {c_from_a}}}},
      {"txt to the others with the sender's id",
       "A",
       txt,
       Handled::forwarded,
       {{"B", {txt_from_a}}, {"C", {txt_from_a}}}},
      {"clr to the others with the sender's id",
       "A",
       clr,
       Handled::forwarded,
       {{"B", {clr_from_a}}, {"C", {clr_from_a}}}},
      {"byte for byte, spacing and all",
       "A",
       spaced,
       Handled::forwarded,
       {{"B", {spaced_from_a}}, {"C", {spaced_from_a}}}},
      {"from any role", "B", p, Handled::forwarded, {{"A", {p_from_b}}, {"C", {p_from_b}}}},
      {"an id of the sender's own is outvoted by the real one, as in JSON.parse",
       "A",
       forged,
       Handled::forwarded,
       {{"B", {forged_from_a}}, {"C", {forged_from_a}}}},
      {"geo with the sender's id",
       "B",
       R"({"k":"geo","g":{"w":1440,"h":900,"label":"Built-in"}})",
       Handled::geo,
       {{"A", {R"({"k":"geo","id":"B","g":{"w":1440,"h":900,"label":"Built-in"}})"}},
        {"C", {R"({"k":"geo","id":"B","g":{"w":1440,"h":900,"label":"Built-in"}})"}}}},
      {"ping answered to the sender alone",
       "C",
       R"({"k":"ping","t":1700000000123})",
       Handled::pong,
       {{"C", {R"({"k":"pong","t":1700000000123})"}}}},
      {"pong keeps t exactly as sent",
       "A",
       R"({"k":"ping","t":1.50e3})",
       Handled::pong,
       {{"A", {R"({"k":"pong","t":1.50e3})"}}}},
      {"ping without t still answered", "A", R"({"k":"ping"})", Handled::pong, {{"A", {R"({"k":"pong"})"}}}},
      {"escaped kind is the same kind",
       "A",
       R"({"k":"\u0070","x":0})",
       Handled::forwarded,
       {{"B", {R"({"k":"\u0070","x":0,"id":"A"})"}}, {"C", {R"({"k":"\u0070","x":0,"id":"A"})"}}}},
      {"the last k decides, as in JSON.parse",
       "A",
       R"({"k":"ping","k":"clr"})",
       Handled::forwarded,
       {{"B", {R"({"k":"ping","k":"clr","id":"A"})"}}, {"C", {R"({"k":"ping","k":"clr","id":"A"})"}}}},
      {"unknown kind ignored", "A", R"({"k":"boom"})", Handled::ignored, {}},
      {"service kinds from a client ignored", "A", R"({"k":"hello","you":"X","peers":[]})", Handled::ignored, {}},
      {"leave from a client ignored", "A", R"({"k":"leave","id":"B"})", Handled::ignored, {}},
      {"kind that is not a string ignored", "A", R"({"k":1})", Handled::ignored, {}},
      {"no kind ignored", "A", R"({"x":1})", Handled::ignored, {}},
      {"not JSON ignored", "A", "p hello", Handled::ignored, {}},
      {"JSON but not an object ignored", "A", R"(["k","p"])", Handled::ignored, {}},
      {"trailing garbage ignored", "A", R"({"k":"p"}})", Handled::ignored, {}},
      {"geo without g ignored", "B", R"({"k":"geo"})", Handled::ignored, {}},
      {"geo with a g that is not an object ignored", "B", R"({"k":"geo","g":"big"})", Handled::ignored, {}},
      {"a sender that is not a member is ignored", "Z", p, Handled::ignored, {}},
  };
  for (const auto& test : cases) {
    // Every box is compared, listed or not, so a frame delivered to a member who should get
    // nothing also fails.
    clear();
    auto result = room.handle(test.from, test.in);
    EXPECT_EQ(result.what, test.what) << test.name;
    std::size_t total = 0;
    for (const auto& [id, box] : boxes) {
      auto it = test.expected.find(id);
      auto want = it == test.expected.end() ? std::vector<std::string>{} : it->second;
      EXPECT_EQ(box->frames, want) << test.name << " -> " << id;
      total += want.size();
    }
    // frames_out counts deliveries: a pong counts 1, and a forward to two guests counts 2.
    EXPECT_EQ(result.frames_out, total) << test.name;
  }
}

TEST(Room, HelloComesFirstAndListsPeersWithTheirLastGeo) {
  Room room;
  auto a = std::make_shared<RecordingOutbox>();
  auto b = std::make_shared<RecordingOutbox>();
  auto c = std::make_shared<RecordingOutbox>();
  room.join({"A", Role::point, "host"}, a);
  // Peers are listed in join order with role and name. A peer's geo appears only after it has sent
  // one, and only its latest geo is kept. The quote in B's name shows that names are JSON-escaped.
  EXPECT_EQ(a->frames, (std::vector<std::string>{R"({"k":"hello","you":"A","peers":[]})"}));

  room.join({"B", Role::view, "gu\"est"}, b);
  EXPECT_EQ(b->frames,
            (std::vector<std::string>{R"({"k":"hello","you":"B","peers":[{"id":"A","role":"point","name":"host"}]})"}));
  EXPECT_EQ(a->frames.back(), R"({"k":"join","id":"B","role":"view","name":"gu\"est"})");

  room.handle("B", R"({"k":"geo","g":{"w":1,"h":2,"label":"old"}})");
  room.handle("B", R"({"k":"geo","g":{"w":3,"h":4,"label":"new"}})");
  room.join({"C", Role::view, "guest"}, c);
  EXPECT_EQ(c->frames.front(), R"({"k":"hello","you":"C","peers":[{"id":"A","role":"point","name":"host"},)"
                               R"({"id":"B","role":"view","name":"gu\"est","geo":{"w":3,"h":4,"label":"new"}}]})");
  EXPECT_EQ(a->frames.back(), R"({"k":"join","id":"C","role":"view","name":"guest"})");
  EXPECT_EQ(b->frames.back(), R"({"k":"join","id":"C","role":"view","name":"guest"})");
}

TEST_F(RoomWithThree, LeaveGoesToEveryoneElseAndOnlyOnce) {
  room.leave("B");
  // The leaver gets nothing, and the room shrinks from three members to two.
  EXPECT_EQ(got("A"), (std::vector<std::string>{R"({"k":"leave","id":"B"})"}));
  EXPECT_EQ(got("C"), (std::vector<std::string>{R"({"k":"leave","id":"B"})"}));
  EXPECT_TRUE(got("B").empty());
  EXPECT_EQ(room.size(), 2u);

  clear();
  // A second leave for an id already gone announces nothing.
  room.leave("B");
  EXPECT_TRUE(got("A").empty());

  room.handle("A", R"({"k":"clr"})");  // B no longer receives
  EXPECT_TRUE(got("B").empty());
  EXPECT_EQ(got("C").size(), 1u);
}

TEST_F(RoomWithThree, QuietLeaveForShutdownAndGoneOutboxesAreSkipped) {
  // Passing false removes A without telling anyone.
  room.leave("A", false);
  EXPECT_TRUE(got("B").empty());
  EXPECT_TRUE(got("C").empty());

  boxes.erase("C");  // the connection object is already gone
  // With A removed and C's outbox gone, B's clr has no live recipient, so frames_out is 0 rather
  // than counting the lost outbox.
  auto result = room.handle("B", R"({"k":"clr"})");
  EXPECT_EQ(result.frames_out, 0u);
}

// Members of other relay nodes: listed and announced like any member, never
// sent anything, and their messages (handed over by their node) reach the
// local members only. What local members send "crosses" only while the room
// has members elsewhere.
TEST_F(RoomWithThree, MembersOfOtherNodesAreListedAnnouncedAndNeverSentTo) {
  EXPECT_FALSE(room.handle("A", R"({"k":"clr"})").crosses);

  // join_remote takes the geo as raw JSON text. B's list still holds the earlier clr because the
  // fixture's clear ran before this test's first handle.
  room.join_remote({"R", Role::view, "far"}, std::string(R"({"w":5,"h":6})"));
  EXPECT_EQ(got("A"), (std::vector<std::string>{R"({"k":"join","id":"R","role":"view","name":"far"})"}));
  EXPECT_EQ(got("B"), (std::vector<std::string>{R"({"k":"clr","id":"A"})",
                                                R"({"k":"join","id":"R","role":"view","name":"far"})"}));
  EXPECT_TRUE(room.is_remote("R"));
  EXPECT_FALSE(room.is_remote("A"));
  EXPECT_EQ(room.remote_count(), 1u);
  // size counts the remote member too, giving four.
  EXPECT_EQ(room.size(), 4u);
  clear();

  struct Case {
    const char* from;
    const char* text;
    Handled what;
    std::size_t frames_out;
    bool crosses;
  } cases[] = {
      {"A", R"({"k":"p","x":0.5,"y":0.5,"a":1,"t":1})", Handled::forwarded, 2, true},
      {"A", R"({"k":"geo","g":{"w":1,"h":1}})", Handled::geo, 2, true},
      {"A", R"({"k":"ping","t":1})", Handled::pong, 1, false},
      {"R", R"({"k":"txt","s":"hi"})", Handled::forwarded, 3, true},
      {"R", R"({"k":"geo","g":{"w":7,"h":8}})", Handled::geo, 3, true},
      {"R", R"({"k":"ping","t":1})", Handled::pong, 0, false},
  };
  for (const auto& c : cases) {
    auto result = room.handle(c.from, c.text);
    EXPECT_EQ(result.what, c.what) << c.text;
    EXPECT_EQ(result.frames_out, c.frames_out) << c.from << c.text;
  }
  // R's geo is rebuilt like a local one, with the id placed before g.
  EXPECT_EQ(got("B").back(), R"({"k":"geo","id":"R","g":{"w":7,"h":8}})");
  // What a remote member sends, its node hands over as sent: the id is added here.
  EXPECT_NE(std::find(got("B").begin(), got("B").end(), R"({"k":"txt","s":"hi","id":"R"})"), got("B").end());

  // local_members lists only this node's members, each with its last geo text. A's entry holds the
  // geo it sent in the cases above.
  auto locals = room.local_members();
  ASSERT_EQ(locals.size(), 3u);
  EXPECT_EQ(locals[0].first.id, "A");
  EXPECT_EQ(locals[0].second, R"({"w":1,"h":1})");

  auto d = std::make_shared<RecordingOutbox>();
  // A newcomer's hello includes the remote member along with the geo it last sent.
  room.join({"D", Role::view, "new"}, d);
  EXPECT_NE(d->frames.front().find(R"({"id":"R","role":"view","name":"far","geo":{"w":7,"h":8}})"), std::string::npos)
      << d->frames.front();

  clear();
  // Removing the remote member announces leave to the locals, and once no remote member remains,
  // frames stop crossing.
  room.leave("R");
  EXPECT_EQ(got("A"), (std::vector<std::string>{R"({"k":"leave","id":"R"})"}));
  EXPECT_EQ(room.remote_count(), 0u);
  EXPECT_FALSE(room.handle("A", R"({"k":"clr"})").crosses);
}
