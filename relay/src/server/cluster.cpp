#include "cluster.hpp"

#include "../core/cluster_envelope.hpp"
#include "cluster_scripts.hpp"
#include "log.hpp"
#include "redis_asio.hpp"

#include <boost/asio/post.hpp>

#include <hiredis/async.h>
#include <hiredis/hiredis.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace vantelo::relay {
namespace {

namespace net = boost::asio;
using Clock = std::chrono::steady_clock;

// Redis has not answered a ping for this long: treat it as gone.
constexpr auto answer_deadline = std::chrono::seconds(2);
// More commands than this waiting for Redis: it is not keeping up, and
// messages for other nodes are dropped rather than piling up in memory.
constexpr std::size_t max_in_flight = 20000;
// How long a stopping node keeps trying to send its last leaves.
constexpr auto flush_deadline = std::chrono::milliseconds(300);

std::string random_suffix() {
  unsigned char bytes[4];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("cannot draw random bytes");
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += hex[b >> 4];
    out += hex[b & 0xF];
  }
  return out;
}

std::string_view text_of(const redisReply* reply) {
  if (!reply || (reply->type != REDIS_REPLY_STRING && reply->type != REDIS_REPLY_STATUS)) return {};
  return {reply->str, reply->len};
}

std::string lease_ms() { return std::to_string(LeaseTiming::lease.count()); }

}  // namespace

Cluster::Cluster(const Options& options, const CodeHasher& hasher, Metrics& metrics)
    : options_(options),
      hasher_(hasher),
      metrics_(metrics),
      where_(options.redis->host + ":" + std::to_string(options.redis->port)),
      instance_(options.node + "/" + random_suffix()),
      guard_(loop_.get_executor()),
      tick_timer_(loop_),
      retry_timer_(loop_),
      stop_timer_(loop_) {
  metrics_.cluster = true;
}

Cluster::~Cluster() { stop(); }

void Cluster::start() {
  net::post(loop_, [this] {
    connect();
    every_tick();
  });
  thread_ = std::thread([this] { loop_.run(); });
}

void Cluster::stop() {
  if (!thread_.joinable()) return;
  net::post(loop_, [this] {
    tick_timer_.cancel();
    retry_timer_.cancel();
    finish(Clock::now() + flush_deadline);
  });
  thread_.join();
}

void Cluster::finish(Clock::time_point deadline) {
  if (in_flight_ > 0 && state_ == State::up && Clock::now() < deadline) {
    stop_timer_.expires_after(std::chrono::milliseconds(5));
    stop_timer_.async_wait([this, deadline](boost::system::error_code) { finish(deadline); });
    return;
  }
  state_ = State::down;
  teardown();
  loop_.stop();
}

// --- Talking to I/O threads --------------------------------------------------

void Cluster::join(std::shared_ptr<RoomSlot> slot, MemberInfo member, JoinDone done) {
  net::post(loop_, [this, slot = std::move(slot), member = std::move(member), done = std::move(done)]() mutable {
    Entry* entry = entry_for(slot, true);
    if (state_ != State::up) return done(JoinAnswer::unavailable);
    announce(hasher_.room_key(slot->code), *entry, member, std::nullopt, true, std::move(done));
  });
}

void Cluster::leave(std::shared_ptr<RoomSlot> slot, std::string id) {
  net::post(loop_, [this, slot = std::move(slot), id = std::move(id)] {
    // Not through the room's entry: a room's last members may leave at
    // once, and the first leave to arrive here forgets the room.
    if (state_ == State::up) {
      auto keys = room_keys(hasher_.room_key(slot->code));
      command({"EVAL", scripts::leave, "2", keys.leases, keys.members, keys.channel, lease_ms(), id,
               leave_envelope(instance_, id)},
              nullptr);
    }
    forget_if_unused(slot);
  });
}

void Cluster::sent(std::shared_ptr<RoomSlot> slot, std::string id, std::string text, bool publish, bool geo) {
  net::post(loop_, [this, slot = std::move(slot), id = std::move(id), text = std::move(text), publish, geo] {
    Entry* entry = entry_for(slot, false);
    if (!entry || state_ != State::up || in_flight_ >= max_in_flight) {
      if (publish) metrics_.redis_dropped.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    if (geo) {
      // The record a node reads when it meets the room must carry the geo.
      std::optional<std::string> record;
      {
        std::lock_guard lock(slot->mutex);
        for (const auto& [member, last_geo] : slot->room.local_members())
          if (member.id == id) record = join_envelope(instance_, member, last_geo);
      }
      if (record)
        command({"EVAL", scripts::record, "2", entry->keys.leases, entry->keys.members, entry->keys.channel, lease_ms(),
                 id, *record},
                nullptr);
    }
    if (publish && command({"PUBLISH", entry->keys.channel, message_envelope(instance_, id, text)}, nullptr))
      metrics_.redis_published.fetch_add(1, std::memory_order_relaxed);
  });
}

// --- Rooms -------------------------------------------------------------------

Cluster::Entry* Cluster::entry_for(const std::shared_ptr<RoomSlot>& slot, bool create) {
  auto key = hasher_.room_key(slot->code);
  auto it = rooms_.find(key);
  if (it != rooms_.end() && it->second.slot == slot) return &it->second;
  if (!create) return nullptr;
  // A room this node left and met again has a new slot; the subscription stays.
  bool subscribed = it != rooms_.end();
  auto& entry = rooms_.insert_or_assign(key, Entry{slot, room_keys(key), RemoteLeases{}}).first->second;
  if (!subscribed) subscribe(entry.keys.channel, true);
  return &entry;
}

void Cluster::forget_if_unused(const std::shared_ptr<RoomSlot>& slot) {
  {
    std::lock_guard lock(slot->mutex);
    if (slot->local != 0 || slot->pending != 0) return;
  }
  auto it = rooms_.find(hasher_.room_key(slot->code));
  if (it == rooms_.end() || it->second.slot != slot) return;
  subscribe(it->second.keys.channel, false);
  rooms_.erase(it);
}

void Cluster::announce(const std::string& key, Entry& entry, const MemberInfo& member,
                       const std::optional<std::string>& geo, bool enforce, JoinDone done) {
  auto max = std::to_string(options_.max_members);
  auto read = entry.leases.reading();
  bool sent = command({"EVAL", scripts::join, "2", entry.keys.leases, entry.keys.members, entry.keys.channel,
                       lease_ms(), max, member.id, join_envelope(instance_, member, geo), enforce ? "1" : "0"},
                      [this, key, slot = entry.slot, read, done](redisReply* reply) {
                        JoinAnswer answer = JoinAnswer::unavailable;
                        if (reply && reply->type == REDIS_REPLY_ARRAY && reply->elements >= 1) {
                          auto status = text_of(reply->element[0]);
                          if (status == "full") answer = JoinAnswer::full;
                          if (status == "taken") answer = JoinAnswer::taken;
                          if (status == "ok") {
                            answer = JoinAnswer::admitted;
                            auto it = rooms_.find(key);
                            if (it != rooms_.end() && it->second.slot == slot && reply->elements >= 2)
                              merge_records(it->second, reply->element[1], read);
                          }
                        }
                        if (done) done(answer);
                      });
  if (!sent && done) done(JoinAnswer::unavailable);
}

// Meets the room's members on other nodes as Redis lists them: those not
// known yet join, those known are seen alive.
void Cluster::merge_records(Entry& entry, redisReply* records, RemoteLeases::Read read) {
  if (!records || records->type != REDIS_REPLY_ARRAY) return;
  auto now = Clock::now();
  std::vector<Envelope> found;
  for (std::size_t i = 1; i < records->elements; i += 2) {
    std::string_view why;
    auto parsed = parse_envelope(text_of(records->element[i]), options_.max_frame, &why);
    if (!parsed || parsed->kind != Envelope::Kind::join || parsed->member.id != text_of(records->element[i - 1])) {
      reject(entry, parsed ? "a member record that is not its member's join" : why);
      continue;
    }
    if (parsed->node == instance_) continue;
    if (entry.leases.outdated(parsed->member.id, read)) continue;
    found.push_back(std::move(*parsed));
  }
  std::vector<std::string> present;
  for (const auto& record : found) present.push_back(record.member.id);
  std::vector<std::string> stale = entry.leases.stale(present, read, now);

  std::lock_guard lock(entry.slot->mutex);
  Room& room = entry.slot->room;
  for (auto& record : found) {
    entry.leases.seen(record.member.id, now);
    join_remote(entry, record);
  }
  for (const auto& id : stale) {
    if (!room.is_remote(id)) continue;
    room.leave(id);
    metrics_.messages_out.fetch_add(entry.slot->local, std::memory_order_relaxed);
  }
}

// Under the room's lock. The room's cap holds for members of other nodes
// too: Redis admits no more, so more can only come from a node that does
// not follow the rules, and they would keep real newcomers out.
void Cluster::join_remote(Entry& entry, Envelope& envelope) {
  Room& room = entry.slot->room;
  if (room.contains(envelope.member.id)) return;
  if (room.size() >= options_.max_members) return reject(entry, "a join beyond the room's member cap");
  room.join_remote(envelope.member, std::move(envelope.geo));
  metrics_.messages_out.fetch_add(entry.slot->local, std::memory_order_relaxed);
}

void Cluster::reject(const Entry& entry, std::string_view why) {
  metrics_.redis_rejected.fetch_add(1, std::memory_order_relaxed);
  auto held = reject_reports_.note(Clock::now());
  if (!held) return;
  // The log's room tag is the start of the room's key in Redis.
  std::string tag(room_key_of_channel(entry.keys.channel).substr(0, 8));
  std::string line = "redis " + where_ + ": dropped from room=" + tag + ": " + std::string(why);
  if (*held) line += " (and " + std::to_string(*held) + " more since the last report)";
  log::warn(line);
}

void Cluster::on_channel_message(std::string_view channel, std::string_view payload) {
  auto it = rooms_.find(std::string(room_key_of_channel(channel)));
  if (it == rooms_.end()) return;
  Entry& entry = it->second;
  std::string_view why;
  auto envelope = parse_envelope(payload, options_.max_frame, &why);
  if (!envelope) return reject(entry, why);
  if (envelope->node == instance_) return;
  metrics_.redis_received.fetch_add(1, std::memory_order_relaxed);
  const std::string& id = envelope->member.id;
  auto now = Clock::now();
  std::lock_guard lock(entry.slot->mutex);
  Room& room = entry.slot->room;
  switch (envelope->kind) {
    case Envelope::Kind::join:
      // Also a member announced again after its lease ran out: it is
      // back at once, whatever member lists still on their way say.
      entry.leases.back(id);
      entry.leases.seen(id, now);
      join_remote(entry, *envelope);
      return;
    case Envelope::Kind::leave:
      if (room.contains(id) && !room.is_remote(id)) return;  // ours, late to renew: the next renewal announces it again
      // Even for a member not met yet: a member list read before this
      // leave must not bring it in.
      entry.leases.left(id);
      if (!room.is_remote(id)) return;
      room.leave(id);
      metrics_.messages_out.fetch_add(entry.slot->local, std::memory_order_relaxed);
      return;
    case Envelope::Kind::message:
      // Only from a member of another node, so a message can never pass
      // itself off as from one of ours.
      if (!room.is_remote(id)) return;
      entry.leases.seen(id, now);
      // Checked as a client's frame is: what no client could have sent is
      // dropped, not passed on.
      auto result = room.handle(id, envelope->text);
      if (result.what == Handled::ignored) return reject(entry, "a message of no kind a node passes on");
      metrics_.messages_out.fetch_add(result.frames_out, std::memory_order_relaxed);
      return;
  }
}

// --- Leases ------------------------------------------------------------------

void Cluster::every_tick() {
  if (state_ == State::up || state_ == State::connecting) {
    if (ping_sent_ && Clock::now() - *ping_sent_ >= answer_deadline) {
      fault("no answer for " + std::to_string(answer_deadline.count()) + " s");
    } else if (state_ == State::up) {
      if (!ping_sent_) {
        ping_sent_ = Clock::now();
        command({"PING"}, [this](redisReply* reply) {
          if (reply && reply->type != REDIS_REPLY_ERROR) ping_sent_.reset();
        });
      }
      for (auto& [key, entry] : rooms_) renew(key, entry);
    }
  }
  // From the last tick's due time, not from now: the bound on noticing a
  // dead node must not drift with how long a tick took.
  auto due = tick_timer_.expiry() + LeaseTiming::renew_every;
  auto now = Clock::now();
  tick_timer_.expires_at(due < now ? now + LeaseTiming::renew_every : due);
  tick_timer_.async_wait([this](boost::system::error_code ec) {
    if (!ec) every_tick();
  });
}

void Cluster::renew(const std::string& key, Entry& entry) {
  std::vector<std::string> args{
      "EVAL", scripts::renew, "2", entry.keys.leases, entry.keys.members, entry.keys.channel, lease_ms()};
  {
    std::lock_guard lock(entry.slot->mutex);
    for (const auto& [member, geo] : entry.slot->room.local_members()) args.push_back(member.id);
  }
  auto read = entry.leases.reading();
  command(args, [this, key, slot = entry.slot, read](redisReply* reply) {
    auto it = rooms_.find(key);
    if (!reply || reply->type != REDIS_REPLY_ARRAY || reply->elements != 2 || it == rooms_.end() ||
        it->second.slot != slot)
      return;
    Entry& entry = it->second;
    merge_records(entry, reply->element[1], read);
    const redisReply* missing = reply->element[0];
    if (missing->type != REDIS_REPLY_ARRAY || missing->elements == 0) return;
    std::vector<std::pair<MemberInfo, std::optional<std::string>>> again;
    {
      std::lock_guard lock(slot->mutex);
      for (auto& local : slot->room.local_members())
        for (std::size_t i = 0; i < missing->elements; ++i)
          if (local.first.id == text_of(missing->element[i])) again.push_back(std::move(local));
    }
    for (const auto& [member, geo] : again) announce(key, entry, member, geo, false, nullptr);
  });
}

// --- Connections -------------------------------------------------------------

void Cluster::connect() {
  auto open = [this]() -> redisAsyncContext* {
    redisAsyncContext* context = redisAsyncConnect(options_.redis->host.c_str(), options_.redis->port);
    if (!context) return nullptr;
    if (context->err) {
      last_fault_ = context->errstr;
      redisAsyncFree(context);
      return nullptr;
    }
    context->data = this;
    attach_to_loop(context, loop_);
    redisAsyncSetConnectCallback(context, &Cluster::on_connect);
    redisAsyncSetDisconnectCallback(context, &Cluster::on_disconnect);
    return context;
  };
  state_ = State::connecting;
  last_fault_ = "cannot connect";
  commands_ = open();
  subscriber_ = commands_ ? open() : nullptr;
  if (!commands_ || !subscriber_) return fault(last_fault_);
  // Commands wait in hiredis until the connection is made; the answer to
  // this one says Redis is there.
  ping_sent_ = Clock::now();
  command({"PING"}, [this](redisReply* reply) {
    if (!reply || reply->type == REDIS_REPLY_ERROR || state_ != State::connecting) return;
    ping_sent_.reset();
    on_up();
  });
}

void Cluster::on_up() {
  state_ = State::up;
  backoff_.reset();
  metrics_.redis_up.store(1, std::memory_order_relaxed);
  std::size_t members = 0;
  auto now = Clock::now();
  for (auto& [key, entry] : rooms_) {
    subscribe(entry.keys.channel, true);
    entry.leases.grace(now);
    std::lock_guard lock(entry.slot->mutex);
    members += entry.slot->local;
  }
  if (was_up_ || fault_logged_)
    log::info("redis " + where_ + ": back; announcing " + std::to_string(members) + " members again");
  else
    log::info("redis " + where_ + ": connected as node " + instance_);
  was_up_ = true;
  fault_logged_ = false;
  // Renewing announces every member Redis does not hold, and meets the
  // members of other nodes.
  for (auto& [key, entry] : rooms_) renew(key, entry);
}

void Cluster::fault(const std::string& why) {
  if (state_ == State::down) return;
  if (!fault_logged_) {
    log::warn("redis " + where_ + ": " + why + "; serving this node's members alone, retrying");
    fault_logged_ = true;
  }
  state_ = State::down;
  metrics_.redis_up.store(0, std::memory_order_relaxed);
  ping_sent_.reset();
  teardown();
  retry_timer_.expires_after(backoff_.next());
  retry_timer_.async_wait([this](boost::system::error_code ec) {
    if (!ec && state_ == State::down) connect();
  });
}

// Freeing a context answers its waiting commands with no reply.
void Cluster::teardown() {
  if (auto* context = std::exchange(commands_, nullptr)) redisAsyncFree(context);
  if (auto* context = std::exchange(subscriber_, nullptr)) redisAsyncFree(context);
}

void Cluster::on_connect(const redisAsyncContext* context, int status) {
  auto* self = static_cast<Cluster*>(context->data);
  if (status == REDIS_OK) return;
  // hiredis frees the context after this.
  std::string why = context->errstr ? context->errstr : "cannot connect";
  if (context == self->commands_) self->commands_ = nullptr;
  if (context == self->subscriber_) self->subscriber_ = nullptr;
  net::post(self->loop_, [self, why] { self->fault(why); });
}

void Cluster::on_disconnect(const redisAsyncContext* context, int) {
  auto* self = static_cast<Cluster*>(context->data);
  bool ours = context == self->commands_ || context == self->subscriber_;
  if (context == self->commands_) self->commands_ = nullptr;
  if (context == self->subscriber_) self->subscriber_ = nullptr;
  if (ours) net::post(self->loop_, [self] { self->fault("connection lost"); });
}

bool Cluster::command(const std::vector<std::string>& args, Reply reply) {
  if (!commands_) {
    if (reply) reply(nullptr);
    return false;
  }
  std::vector<const char*> argv;
  std::vector<std::size_t> lengths;
  for (const auto& arg : args) {
    argv.push_back(arg.data());
    lengths.push_back(arg.size());
  }
  auto* holder = new Reply(std::move(reply));
  if (redisAsyncCommandArgv(commands_, &Cluster::on_reply, holder, static_cast<int>(argv.size()), argv.data(),
                            lengths.data()) != REDIS_OK) {
    if (*holder) (*holder)(nullptr);
    delete holder;
    return false;
  }
  ++in_flight_;
  return true;
}

void Cluster::on_reply(redisAsyncContext* context, void* reply, void* data) {
  auto* self = static_cast<Cluster*>(context->data);
  auto* holder = static_cast<Reply*>(data);
  --self->in_flight_;
  if (*holder) (*holder)(static_cast<redisReply*>(reply));
  delete holder;
}

void Cluster::subscribe(const std::string& channel, bool on) {
  if (!subscriber_ || state_ != State::up) return;  // on_up subscribes every room
  const char* argv[] = {on ? "SUBSCRIBE" : "UNSUBSCRIBE", channel.c_str()};
  std::size_t lengths[] = {on ? 9u : 11u, channel.size()};
  redisAsyncCommandArgv(subscriber_, &Cluster::on_subscription, nullptr, 2, argv, lengths);
}

void Cluster::on_subscription(redisAsyncContext* context, void* reply, void*) {
  auto* r = static_cast<redisReply*>(reply);
  if (!r || r->type != REDIS_REPLY_ARRAY || r->elements != 3) return;
  if (text_of(r->element[0]) != "message") return;
  static_cast<Cluster*>(context->data)->on_channel_message(text_of(r->element[1]), text_of(r->element[2]));
}

}  // namespace vantelo::relay
