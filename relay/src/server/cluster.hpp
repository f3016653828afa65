#pragma once

#include "../core/cluster_envelope.hpp"
#include "../core/cluster_names.hpp"
#include "../core/options.hpp"
#include "../core/remote_leases.hpp"
#include "../core/report_throttle.hpp"
#include "../core/room.hpp"
#include "code_hash.hpp"
#include "hub.hpp"
#include "metrics.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

struct redisAsyncContext;
struct redisReply;

namespace vantelo::relay {

// Shares rooms with the relay's other nodes through Redis. Everything that
// talks to Redis runs on a thread and loop of its own: the I/O threads only
// post work here and never wait for it, so a slow or stopped Redis costs
// them nothing. Rooms whose members all sit on this node never reach Redis
// per message: only joins, leaves, geo changes and the lease renewals do.
class Cluster {
 public:
  enum class JoinAnswer {
    admitted,     // counted in Redis; the room's other members are known
    full,         // the room holds the most members over all nodes
    taken,        // another node has a member with this id: draw another
    unavailable,  // Redis cannot say: admit on the local count alone
  };
  using JoinDone = std::function<void(JoinAnswer)>;

  Cluster(const Options& options, const CodeHasher& hasher, Metrics& metrics);
  ~Cluster();

  void start();
  // Sends what is queued (leaves during a drain) for a short while, then
  // ends the thread.
  void stop();

  // From any thread. `done` runs on the cluster's thread.
  void join(std::shared_ptr<RoomSlot> slot, MemberInfo member, JoinDone done);
  void leave(std::shared_ptr<RoomSlot> slot, std::string id);
  // A local member's frame. `publish`: the room has members elsewhere;
  // `geo`: the member's record in Redis changes.
  void sent(std::shared_ptr<RoomSlot> slot, std::string id, std::string text, bool publish, bool geo);

 private:
  struct Entry {
    std::shared_ptr<RoomSlot> slot;
    RoomKeys keys;
    RemoteLeases leases;
  };
  using Reply = std::function<void(redisReply*)>;
  enum class State { down, connecting, up };

  // All below run on the cluster's thread.
  void connect();
  void fault(const std::string& why);
  void on_up();
  void teardown();
  void every_tick();
  void renew(const std::string& key, Entry& entry);
  void announce(const std::string& key, Entry& entry, const MemberInfo& member, const std::optional<std::string>& geo,
                bool enforce, JoinDone done);
  void merge_records(Entry& entry, redisReply* records, RemoteLeases::Read read);
  void on_channel_message(std::string_view channel, std::string_view payload);
  void join_remote(Entry& entry, Envelope& envelope);
  void reject(const Entry& entry, std::string_view why);
  Entry* entry_for(const std::shared_ptr<RoomSlot>& slot, bool create);
  void forget_if_unused(const std::shared_ptr<RoomSlot>& slot);
  bool command(const std::vector<std::string>& args, Reply reply);
  void subscribe(const std::string& channel, bool on);
  void finish(std::chrono::steady_clock::time_point deadline);

  static void on_connect(const redisAsyncContext* context, int status);
  static void on_disconnect(const redisAsyncContext* context, int status);
  static void on_reply(redisAsyncContext* context, void* reply, void* data);
  static void on_subscription(redisAsyncContext* context, void* reply, void* data);

  const Options& options_;
  const CodeHasher& hasher_;
  Metrics& metrics_;
  std::string where_;     // host:port, for the log
  std::string instance_;  // the node's name and a random part: a restarted node is a new one

  boost::asio::io_context loop_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard_;
  std::thread thread_;
  boost::asio::steady_timer tick_timer_;
  boost::asio::steady_timer retry_timer_;
  boost::asio::steady_timer stop_timer_;

  redisAsyncContext* commands_ = nullptr;
  redisAsyncContext* subscriber_ = nullptr;
  State state_ = State::down;
  bool was_up_ = false;
  bool fault_logged_ = false;
  std::string last_fault_;
  std::optional<std::chrono::steady_clock::time_point> ping_sent_;
  Backoff backoff_{std::chrono::milliseconds(250), std::chrono::milliseconds(4000)};
  std::size_t in_flight_ = 0;
  ReportThrottle reject_reports_{std::chrono::seconds(10)};
  std::unordered_map<std::string, Entry> rooms_;  // by room key
};

}  // namespace vantelo::relay
