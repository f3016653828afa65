/*
 * Unit tests for the relay's cluster pieces: room key naming, node name checks, the envelope
 * format nodes publish to each other, remote lease tracking, reconnect backoff and a report
 * throttle. None of them touch Redis or a real clock. Each time-based test starts from the clock's
 * epoch plus 100 s and passes every instant into the call, so results never depend on when the
 * test runs. Most tests are case tables whose failure message names the input, step or case at
 * fault.
 */
#include "core/cluster_envelope.hpp"
#include "core/cluster_names.hpp"
#include "core/remote_leases.hpp"
#include "core/report_throttle.hpp"

#include <gtest/gtest.h>

using namespace vantelo::relay;
using namespace std::chrono_literals;

namespace {
// The frame limit handed to every parse_envelope call below; the size cases are built from it so
// that they land one byte either side of it.
constexpr std::size_t kMaxFrame = 64 * 1024;
}  // namespace

// The braces make the room key a Redis Cluster hash tag, so the channel and both sets map to one
// slot. room_key_of_channel gives an empty result for anything but an exact channel name, a leases
// key included.
TEST(ClusterNames, RoomKeysShareOneHashTagAndTheChannelLeadsBack) {
  auto keys = room_keys("0123abcd");
  EXPECT_EQ(keys.channel, "vantelo:{0123abcd}");
  EXPECT_EQ(keys.leases, "vantelo:{0123abcd}:leases");
  EXPECT_EQ(keys.members, "vantelo:{0123abcd}:members");
  EXPECT_EQ(room_key_of_channel(keys.channel), "0123abcd");
  for (std::string_view other : {"vantelo:{}", "vantelo:{ab", "other:{ab}", "vantelo:{ab}:leases", ""})
    EXPECT_EQ(room_key_of_channel(other), "") << other;
}

// 64 characters pass and 65 fail. Letters, digits, '-', '.' and '_' pass. A space, a slash, a
// non-ASCII letter and a newline all fail.
TEST(ClusterNames, NodeNames) {
  const std::string longest(64, 'x');
  const std::string too_long(65, 'x');
  for (std::string_view ok :
       {std::string_view("a"), std::string_view("relay-1"), std::string_view("eu.relay_2"), std::string_view(longest)})
    EXPECT_TRUE(valid_node_name(ok)) << ok;
  for (std::string_view bad : {std::string_view(""), std::string_view("a b"), std::string_view("a/b"),
                               std::string_view("é"), std::string_view("a\n"), std::string_view(too_long)})
    EXPECT_FALSE(valid_node_name(bad)) << bad;
}

// The member name holds a quote, a newline and a non-ASCII letter, so the round trip also shows
// that join_envelope escapes what it writes and parse_envelope decodes it.
TEST(ClusterEnvelope, EachKindReadsBackAsWritten) {
  MemberInfo member{"00ff00ff00ff00ff", Role::view, "Zoë \"quoted\"\nnew line"};
  auto join = parse_envelope(join_envelope("n1/ab", member, std::string(R"({"w":1440,"h":900})")), kMaxFrame);
  ASSERT_TRUE(join);
  EXPECT_EQ(join->kind, Envelope::Kind::join);
  EXPECT_EQ(join->node, "n1/ab");
  EXPECT_EQ(join->member.id, member.id);
  EXPECT_EQ(join->member.role, Role::view);
  EXPECT_EQ(join->member.name, member.name);
  EXPECT_EQ(join->geo, R"({"w":1440,"h":900})");
  // A join written without geo reads back with an empty optional rather than an empty string.
  EXPECT_FALSE(parse_envelope(join_envelope("n1/ab", member, std::nullopt), kMaxFrame)->geo);

  auto leave = parse_envelope(leave_envelope("n2/cd", "00000000000004d2"), kMaxFrame);
  ASSERT_TRUE(leave);
  EXPECT_EQ(leave->kind, Envelope::Kind::leave);
  EXPECT_EQ(leave->member.id, "00000000000004d2");

  // The frame passes byte for byte, spacing, repeated keys, line ends and all.
  std::string frame = "{ \"k\":\"x\" , \"k\":\"txt\",\"s\":\"a\\nb\"} \n";
  auto message = parse_envelope(message_envelope("n3/ef", "00000000000004d2", frame), kMaxFrame);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->kind, Envelope::Kind::message);
  EXPECT_EQ(message->member.id, "00000000000004d2");
  EXPECT_EQ(message->text, frame);

  // What the nodes' Lua scripts write when a lease runs out.
  auto expired = parse_envelope(R"({"t":"l","node":"","id":"00000000abcd0000"})", kMaxFrame);
  ASSERT_TRUE(expired);
  EXPECT_EQ(expired->kind, Envelope::Kind::leave);
}

// Whatever a node reads from Redis passes the checks a client's request and
// frame pass, whoever published it.
TEST(ClusterEnvelope, RefusesWhatNoClientCouldHaveCausedAndSaysWhy) {
  const std::string id = "00ff00ff00ff00ff";
  // Builds a join whose node and id are fixed, so each case below differs only in the fields it
  // adds.
  auto join_with = [&](std::string_view fields) {
    return R"({"t":"j","node":"a","id":")" + id + "\"," + std::string(fields) + "}";
  };
  // Just over kMaxFrame once wrapped, which gives "geo too big". The last case, twice that size,
  // is refused with the plainer "too big".
  const std::string big_geo = R"({"w":1,"l":")" + std::string(kMaxFrame, 'x') + "\"}";
  const std::string longest_name(64, 'n');
  // Each input paired with the exact reason parse_envelope must report through its third argument.
  struct Case {
    std::string text;
    std::string_view why;
  } cases[] = {
      {"", "not JSON"},
      {"not json", "not JSON"},
      {R"({"t":"l","node":"a","id":""})", "bad member id"},
      {R"({"t":"l","node":"a","id":"1234"})", "bad member id"},
      {R"({"t":"l","node":"a","id":"00FF00FF00FF00FF"})", "bad member id"},
      {R"({"t":"l","node":"a","id":"00ff00ff00ff00ff0"})", "bad member id"},
      {R"({"t":"l","node":"a","id":"00ff00ff00ff00f\u0067"})", "bad member id"},
      {R"({"t":"l","node":"a","id":7})", "no kind, node or id"},
      {R"({"t":"l","node":"a"})", "no kind, node or id"},
      {R"({"t":"l","id":"00ff00ff00ff00ff"})", "no kind, node or id"},
      {R"({"t":1,"node":"a","id":"00ff00ff00ff00ff"})", "no kind, node or id"},
      {R"({"t":"q","node":"a","id":"00ff00ff00ff00ff"})", "unknown kind"},
      {R"({"t":"m","node":"a","id":"00ff00ff00ff00ff"})", "message without a frame"},
      {"{\"t\":\"l\",\"node\":\"a\",\"id\":\"00ff00ff00ff00ff\"}\n{}", "frame after a join or leave"},
      {"{\"t\":\"m\",\"node\":\"a\",\"id\":\"00ff00ff00ff00ff\"}\n" + std::string(kMaxFrame + 1, ' '),
       "message too big"},
      {join_with(R"("role":"admin","name":"x")"), "bad role"},
      {join_with(R"("name":"x")"), "bad role"},
      {join_with(R"("role":"view")"), "bad name"},
      {join_with(R"("role":"view","name":7)"), "bad name"},
      {join_with(R"("role":"view","name":"\ud800")"), "bad name"},  // a lone surrogate: no text
      {join_with(R"("role":"view","name":")" + longest_name + "n\""), "bad name"},
      {join_with(R"("role":"view","name":"x","geo":[1])"), "geo not an object"},
      {join_with(R"("role":"view","name":"x","geo":)" + big_geo), "geo too big"},
      {join_with(R"("role":"view","name":"x","geo":{"l":")" + std::string(2 * kMaxFrame, 'x') + "\"}"), "too big"},
  };
  for (const auto& c : cases) {
    std::string_view why;
    // Failure output is cut to 120 characters because several inputs are over 64 KiB.
    EXPECT_FALSE(parse_envelope(c.text, kMaxFrame, &why)) << c.text.substr(0, 120);
    EXPECT_EQ(why, c.why) << c.text.substr(0, 120);
  }
  // Right at the limits, all is well.
  EXPECT_TRUE(parse_envelope(join_with(R"("role":"view","name":")" + longest_name + "\""), kMaxFrame));
  EXPECT_TRUE(parse_envelope(join_with(R"("role":"view","name":"Zoë 😀")"), kMaxFrame));
  EXPECT_TRUE(parse_envelope("{\"t\":\"m\",\"node\":\"a\",\"id\":\"00ff00ff00ff00ff\"}\n" + std::string(kMaxFrame, ' '),
                             kMaxFrame));
}

// With a 3 s lease, a member counts as present whenever a list includes it, and it goes stale once
// a list omits it 3 s or more after it was last present. Trace: b was last present at 1 s, so at
// 4.001 s it has been gone 3.001 s. a was last present at 4.001 s, so at 9 s it has been gone
// 4.999 s. Each stale member is returned once and then dropped, which empties the tracker.
TEST(RemoteLeases, AMemberMissingFromRedisForALeaseIsGone) {
  RemoteLeases leases(3s);
  auto t0 = RemoteLeases::Clock::time_point{} + 100s;
  leases.seen("a", t0);
  leases.seen("b", t0);
  struct Step {
    std::chrono::milliseconds at;
    std::vector<std::string> present;
    std::vector<std::string> stale;
  } steps[] = {
      {1s, {"a", "b"}, {}},   {3s, {"a"}, {}},  // b last seen at 1 s: not yet a lease ago
      {4001ms, {"a"}, {"b"}},                   // now it is
      {9s, {}, {"a"}},        {9s, {}, {}},     // forgotten once reported
  };
  for (const auto& step : steps)
    EXPECT_EQ(leases.stale(step.present, leases.reading(), t0 + step.at), step.stale) << step.at.count();
  EXPECT_EQ(leases.size(), 0u);
}

// The grace starts a fresh lease at 60 s. At 62 s only 2 of its 3 s have passed, so a is not
// reported even though it was last seen 62 s ago.
TEST(RemoteLeases, GraceAfterReconnect) {
  RemoteLeases leases(3s);
  auto t0 = RemoteLeases::Clock::time_point{} + 100s;
  leases.seen("a", t0);
  // Redis was away for a minute and came back empty: its owner needs a
  // moment to announce "a" again.
  leases.grace(t0 + 60s);
  EXPECT_EQ(leases.stale({}, leases.reading(), t0 + 62s), std::vector<std::string>{});
  EXPECT_EQ(leases.stale({"a"}, leases.reading(), t0 + 62s), std::vector<std::string>{});
}

// A member list is outdated for a member that left only when its read was
// sent before the leave arrived; a member that comes back (its node was late
// to renew) is believed from its join on, or from the first read sent after
// the leave, however soon.
TEST(RemoteLeases, ALeaveHoldsOnlyAgainstListsReadBeforeIt) {
  struct Case {
    const char* name;
    int reads_before_leave;  // sent, not yet answered, when the leave arrives
    int reads_after_leave;
    bool joined_again;           // the room's channel announced it again
    std::vector<bool> outdated;  // for each read, in the order sent
  } cases[] = {
      {"a list read before the leave", 1, 0, false, {true}},
      {"lists read before and after the leave", 2, 1, false, {true, true, false}},
      {"announced again: believed at once", 2, 1, true, {false, false, false}},
      {"no reads on their way", 0, 2, false, {false, false}},
  };
  // A fresh tracker for each case. A read taken before left("b") is outdated for b, one taken
  // after it is not, and back("b") clears both. Trace of the second case: two reads before the
  // leave and one after give true, true, false.
  for (const auto& c : cases) {
    RemoteLeases leases(3s);
    std::vector<RemoteLeases::Read> reads;
    for (int i = 0; i < c.reads_before_leave; ++i) reads.push_back(leases.reading());
    leases.left("b");
    for (int i = 0; i < c.reads_after_leave; ++i) reads.push_back(leases.reading());
    if (c.joined_again) leases.back("b");
    std::vector<bool> outdated;
    for (auto read : reads) outdated.push_back(leases.outdated("b", read));
    EXPECT_EQ(outdated, c.outdated) << c.name;
  }
}

// The leave is kept only while a read older than it is still unanswered. Once stale() is given
// that read, the count drops to 0, and the later read is not outdated.
TEST(RemoteLeases, LeavesAreForgottenOnceNoReadBeforeThemIsLeft) {
  RemoteLeases leases(3s);
  auto t0 = RemoteLeases::Clock::time_point{} + 100s;
  auto before = leases.reading();
  leases.left("b");
  auto after = leases.reading();
  EXPECT_EQ(leases.leaves_held(), 1u);
  leases.stale({}, before, t0);  // the list read before the leave came back
  EXPECT_EQ(leases.leaves_held(), 0u);
  EXPECT_FALSE(leases.outdated("b", after));
}

// Doubling from 250 ms reaches the 4000 ms cap on the fifth call and stays there; reset() starts
// over at 250 ms.
TEST(Backoff, DoublesUpToTheCapAndStartsOverAfterASuccess) {
  Backoff backoff(250ms, 4000ms);
  std::vector<long> delays;
  for (int i = 0; i < 7; ++i) delays.push_back(static_cast<long>(backoff.next().count()));
  EXPECT_EQ(delays, (std::vector<long>{250, 500, 1000, 2000, 4000, 4000, 4000}));
  backoff.reset();
  EXPECT_EQ(backoff.next(), 250ms);
}

// note() returns how many notes it held back since the last report, or nothing while still inside
// the 10 s period. Trace: a report at 0 with 0 held, then 1 ms and 9999 ms are held, and 10 s
// reports 2. The second note at 10 s is held, 60 s reports that 1, and 61 s is held.
TEST(ReportThrottle, OneReportPerPeriodCountingWhatItHeldBack) {
  ReportThrottle throttle(10s);
  auto t0 = ReportThrottle::Clock::time_point{} + 100s;
  struct Step {
    std::chrono::milliseconds at;
    std::optional<std::size_t> report;
  } steps[] = {
      {0ms, 0}, {1ms, std::nullopt}, {9999ms, std::nullopt}, {10s, 2}, {10s, std::nullopt},
      {60s, 1}, {61s, std::nullopt},
  };
  for (const auto& step : steps) EXPECT_EQ(throttle.note(t0 + step.at), step.report) << step.at.count();
}
