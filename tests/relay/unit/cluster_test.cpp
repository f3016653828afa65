#include "core/cluster_envelope.hpp"
#include "core/cluster_names.hpp"
#include "core/remote_leases.hpp"

#include <gtest/gtest.h>

using namespace vantelo::relay;
using namespace std::chrono_literals;

TEST(ClusterNames, RoomKeysShareOneHashTagAndTheChannelLeadsBack) {
  auto keys = room_keys("0123abcd");
  EXPECT_EQ(keys.channel, "vantelo:{0123abcd}");
  EXPECT_EQ(keys.leases, "vantelo:{0123abcd}:leases");
  EXPECT_EQ(keys.members, "vantelo:{0123abcd}:members");
  EXPECT_EQ(room_key_of_channel(keys.channel), "0123abcd");
  for (std::string_view other : {"vantelo:{}", "vantelo:{ab", "other:{ab}", "vantelo:{ab}:leases", ""})
    EXPECT_EQ(room_key_of_channel(other), "") << other;
}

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

TEST(ClusterEnvelope, EachKindReadsBackAsWritten) {
  MemberInfo member{"00ff00ff00ff00ff", Role::view, "Zoë \"quoted\"\nnew line"};
  auto join = parse_envelope(join_envelope("n1/ab", member, std::string(R"({"w":1440,"h":900})")));
  ASSERT_TRUE(join);
  EXPECT_EQ(join->kind, Envelope::Kind::join);
  EXPECT_EQ(join->node, "n1/ab");
  EXPECT_EQ(join->member.id, member.id);
  EXPECT_EQ(join->member.role, Role::view);
  EXPECT_EQ(join->member.name, member.name);
  EXPECT_EQ(join->geo, R"({"w":1440,"h":900})");
  EXPECT_FALSE(parse_envelope(join_envelope("n1/ab", member, std::nullopt))->geo);

  auto leave = parse_envelope(leave_envelope("n2/cd", "1234"));
  ASSERT_TRUE(leave);
  EXPECT_EQ(leave->kind, Envelope::Kind::leave);
  EXPECT_EQ(leave->member.id, "1234");

  // The frame passes byte for byte, spacing, repeated keys, line ends and all.
  std::string frame = "{ \"k\":\"x\" , \"k\":\"txt\",\"s\":\"a\\nb\"} \n";
  auto message = parse_envelope(message_envelope("n3/ef", "1234", frame));
  ASSERT_TRUE(message);
  EXPECT_EQ(message->kind, Envelope::Kind::message);
  EXPECT_EQ(message->member.id, "1234");
  EXPECT_EQ(message->text, frame);

  // What the nodes' Lua scripts write when a lease runs out.
  auto expired = parse_envelope(R"({"t":"l","node":"","id":"abcd"})");
  ASSERT_TRUE(expired);
  EXPECT_EQ(expired->kind, Envelope::Kind::leave);
}

TEST(ClusterEnvelope, RefusesWhatIsNotAnEnvelope) {
  for (std::string_view bad : {
           "",
           "not json",
           R"({"t":"j","node":"a","id":"1","role":"admin","name":"x"})",
           R"({"t":"j","node":"a","id":"1","role":"view"})",
           R"({"t":"l","node":"a","id":""})",
           R"({"t":"l","node":"a"})",
           R"({"t":"l","id":"1"})",
           R"({"t":"m","node":"a","id":"1"})",
           "{\"t\":\"l\",\"node\":\"a\",\"id\":\"1\"}\n{}",
           R"({"t":"q","node":"a","id":"1"})",
           R"({"t":1,"node":"a","id":"1"})",
       })
    EXPECT_FALSE(parse_envelope(bad)) << bad;
}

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
  for (const auto& step : steps) EXPECT_EQ(leases.stale(step.present, t0 + step.at), step.stale) << step.at.count();
  EXPECT_EQ(leases.size(), 0u);
  EXPECT_TRUE(leases.gone("b"));
}

TEST(RemoteLeases, GraceAfterReconnectAndLeavesStayFinal) {
  RemoteLeases leases(3s);
  auto t0 = RemoteLeases::Clock::time_point{} + 100s;
  leases.seen("a", t0);
  // Redis was away for a minute and came back empty: its owner needs a
  // moment to announce "a" again.
  leases.grace(t0 + 60s);
  EXPECT_EQ(leases.stale({}, t0 + 62s), std::vector<std::string>{});
  EXPECT_EQ(leases.stale({"a"}, t0 + 62s), std::vector<std::string>{});

  leases.forget("a", t0 + 63s);
  EXPECT_TRUE(leases.gone("a"));
  EXPECT_EQ(leases.size(), 0u);
  // Tombstones are dropped after a few leases.
  leases.stale({}, t0 + 63s + 13s);
  EXPECT_FALSE(leases.gone("a"));
}

TEST(Backoff, DoublesUpToTheCapAndStartsOverAfterASuccess) {
  Backoff backoff(250ms, 4000ms);
  std::vector<long> delays;
  for (int i = 0; i < 7; ++i) delays.push_back(static_cast<long>(backoff.next().count()));
  EXPECT_EQ(delays, (std::vector<long>{250, 500, 1000, 2000, 4000, 4000, 4000}));
  backoff.reset();
  EXPECT_EQ(backoff.next(), 250ms);
}
