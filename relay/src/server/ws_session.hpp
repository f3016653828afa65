#pragma once

#include "../core/room_request.hpp"
#include "../core/token_bucket.hpp"
#include "context.hpp"
#include "log.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>
#include <memory>
#include <string>

namespace vantelo::relay {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;

// One member's WebSocket. Everything it does runs on its I/O thread's loop:
// the read loop, its write queue, the idle timer, and frames delivered from
// other members, which are posted there.
template <class Stream>
class WsSession : public Connection, public std::enable_shared_from_this<WsSession<Stream>> {
 public:
  WsSession(Stream&& stream, ServerContext& context, RoomRequest request, std::string client, SocketPlace place)
      : ws_(std::move(stream)),
        context_(context),
        request_(std::move(request)),
        client_(std::move(client)),
        room_tag_(context.code_hash(request_.code)),
        place_(std::move(place)),
        idle_timer_(ws_.get_executor()),
        bucket_(context.options.msg_rate, context.options.msg_burst, TokenBucket::Clock::now()) {}

  ~WsSession() override {
    leave_room();
    if (reserved_) context_.hub.release(reserved_);
    if (counted_) context_.metrics.connections.fetch_sub(1, std::memory_order_relaxed);
  }

  auto get_executor() { return ws_.get_executor(); }

  // Call on the session's loop.
  void run(beast::http::request<beast::http::string_body> request) {
    ws_.set_option(
        websocket::stream_base::timeout{std::chrono::seconds(10),        // handshake and closing
                                        websocket::stream_base::none(),  // idleness is watched by idle_timer_
                                        false});
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(beast::http::field::server, "vantelo-relay"); }));
    ws_.read_message_max(context_.options.max_frame);
    // Beast answers pings by itself, so without this a flood of them would
    // cost the relay a pong each and never meet the rate limit.
    ws_.control_callback([this](websocket::frame_type kind, beast::string_view) { on_control(kind); });
    ws_.async_accept(request, beast::bind_front_handler(&WsSession::on_accept, this->shared_from_this()));
  }

  void deliver(const Frame& frame) override {
    // A room's members normally share its I/O thread: queue the frame at
    // once. A post would cost every frame another turn of the event loop,
    // and with it another epoll_wait.
    if (ws_.get_executor().running_in_this_thread()) return on_deliver(frame);
    net::post(ws_.get_executor(), [self = this->shared_from_this(), frame] { self->on_deliver(frame); });
  }

  void go_away() override {
    net::post(ws_.get_executor(), [self = this->shared_from_this()] {
      self->close_with(websocket::close_code::going_away, "server shutting down");
    });
  }

 private:
  void on_accept(beast::error_code ec) {
    if (ec) return;  // the handshake failed; nothing was joined
    counted_ = true;
    context_.metrics.connections.fetch_add(1, std::memory_order_relaxed);
    context_.metrics.connections_total.fetch_add(1, std::memory_order_relaxed);

    id_ = context_.ids.next();
    if (context_.cluster) return join_through_cluster();
    slot_ = context_.hub.join(request_.code, {id_, request_.role, request_.name}, this->weak_from_this());
    if (!slot_) {
      if (context_.hub.draining()) return close_with(websocket::close_code::going_away, "server shutting down");
      context_.metrics.drop(DropReason::room_full);
      close_with(websocket::close_code::try_again_later, "room full");
      return;
    }
    start_in_room();
  }

  void start_in_room() {
    log::info("join room=" + room_tag_ + " id=" + id_ + " role=" + std::string(role_name(request_.role)) + " from " +
              client_);
    last_read_ = TokenBucket::Clock::now();
    arm_idle_timer();
    do_read();
  }

  // The room's members are counted over every node in Redis. Its answer
  // comes back on this session's loop; nothing waits for it meanwhile.
  void join_through_cluster() {
    reserved_ = context_.hub.reserve(request_.code);
    if (!reserved_) return close_with(websocket::close_code::going_away, "server shutting down");
    context_.cluster->join(reserved_, {id_, request_.role, request_.name},
                           [self = this->shared_from_this()](Cluster::JoinAnswer answer) {
                             net::post(self->ws_.get_executor(), [self, answer] { self->on_cluster_answer(answer); });
                           });
  }

  void on_cluster_answer(Cluster::JoinAnswer answer) {
    if (answer == Cluster::JoinAnswer::taken) {  // another node gave a member this id
      id_ = context_.ids.next();
      context_.cluster->join(reserved_, {id_, request_.role, request_.name},
                             [self = this->shared_from_this()](Cluster::JoinAnswer again) {
                               net::post(self->ws_.get_executor(), [self, again] { self->on_cluster_answer(again); });
                             });
      return;
    }
    auto slot = std::exchange(reserved_, nullptr);
    bool admitted = answer != Cluster::JoinAnswer::full &&
                    context_.hub.admit(slot, {id_, request_.role, request_.name}, this->weak_from_this(),
                                       answer == Cluster::JoinAnswer::unavailable);
    if (!admitted) {
      if (answer == Cluster::JoinAnswer::full) context_.hub.release(slot);
      context_.cluster->leave(slot, id_);  // also lets the cluster forget a room it holds no one in
      if (context_.hub.draining()) return close_with(websocket::close_code::going_away, "server shutting down");
      context_.metrics.drop(DropReason::room_full);
      return close_with(websocket::close_code::try_again_later, "room full");
    }
    slot_ = std::move(slot);
    start_in_room();
  }

  void do_read() { ws_.async_read(buffer_, beast::bind_front_handler(&WsSession::on_read, this->shared_from_this())); }

  void on_read(beast::error_code ec, std::size_t) {
    if (ec) {
      if (ec == websocket::error::message_too_big) {
        context_.metrics.drop(DropReason::oversize);
        end("oversized message");
      } else if (ec == websocket::error::bad_frame_payload) {
        context_.metrics.drop(DropReason::bad_utf8);
        end("invalid UTF-8");
      } else if (ec == websocket::error::closed) {
        end("closed");
      } else {
        end(ec.message());
      }
      return;
    }
    if (closing_ || flooded_) return;
    auto now = TokenBucket::Clock::now();
    last_read_ = now;
    context_.metrics.messages_in.fetch_add(1, std::memory_order_relaxed);
    if (!bucket_.take(now)) {
      context_.metrics.drop(DropReason::rate);
      close_with(websocket::close_code::policy_error, "too many messages");
      return;
    }
    if (ws_.got_text()) {
      auto data = buffer_.data();
      std::string_view text(static_cast<const char*>(data.data()), data.size());
      HandleResult result = context_.hub.handle(*slot_, id_, text);
      if (result.what == Handled::ignored) context_.metrics.messages_ignored.fetch_add(1, std::memory_order_relaxed);
      if (context_.cluster && (result.crosses || result.what == Handled::geo))
        context_.cluster->sent(slot_, id_, std::string(text), result.crosses, result.what == Handled::geo);
      context_.metrics.messages_out.fetch_add(result.frames_out, std::memory_order_relaxed);
    } else {
      context_.metrics.messages_ignored.fetch_add(1, std::memory_order_relaxed);
    }
    buffer_.consume(buffer_.size());
    if (buffer_.capacity() > 16 * 1024) buffer_.shrink_to_fit();  // one big note must not pin 64 KiB per member
    do_read();
  }

  // Ping and pong frames come out of the same allowance as messages. Runs
  // inside the read; the close starts on the next turn of the loop.
  void on_control(websocket::frame_type kind) {
    // The member is going: its place is free before the answer to its close
    // frame ends the connection, so that a proxy that saw it end and sends a
    // waiting newcomer never finds this relay still full.
    if (kind == websocket::frame_type::close) place_.leave_members();
    if (kind == websocket::frame_type::close || closing_ || flooded_) return;
    if (bucket_.take(TokenBucket::Clock::now())) return;
    flooded_ = true;
    context_.metrics.drop(DropReason::rate);
    net::post(ws_.get_executor(), [self = this->shared_from_this()] {
      self->close_with(websocket::close_code::policy_error, "too many messages");
    });
  }

  // May run while the caller holds the room's lock: it must not join or
  // leave a room itself.
  void on_deliver(const Frame& frame) {
    if (closing_) return;
    queued_bytes_ += frame->size();
    if (queued_bytes_ > context_.options.max_queue) {
      // The reader fell too far behind; holding more would only grow
      // memory and delay everyone's view of the room. Leaving takes the
      // room's lock, so it happens on the next turn of the loop.
      context_.metrics.drop(DropReason::slow);
      closing_ = true;
      net::post(ws_.get_executor(), [self = this->shared_from_this()] {
        self->end("too slow to read");
        beast::get_lowest_layer(self->ws_).close();
      });
      return;
    }
    queue_.push_back(frame);
    if (queue_.size() == 1) do_write();
  }

  void do_write() {
    ws_.text(true);
    ws_.async_write(net::buffer(*queue_.front()),
                    beast::bind_front_handler(&WsSession::on_write, this->shared_from_this()));
  }

  void on_write(beast::error_code ec, std::size_t) {
    if (ec) {
      queue_.clear();
      queued_bytes_ = 0;
      return;  // the read side notices the broken connection and ends it
    }
    queued_bytes_ -= queue_.front()->size();
    queue_.pop_front();
    if (closing_) {
      queue_.clear();
      queued_bytes_ = 0;
      return;
    }
    if (!queue_.empty()) do_write();
  }

  void arm_idle_timer() {
    idle_timer_.expires_at(last_read_ + context_.options.idle_timeout);
    idle_timer_.async_wait([self = this->shared_from_this()](beast::error_code ec) { self->on_idle(ec); });
  }

  void on_idle(beast::error_code ec) {
    if (ec || closing_) return;
    if (TokenBucket::Clock::now() - last_read_ < context_.options.idle_timeout) {
      arm_idle_timer();
      return;
    }
    context_.metrics.drop(DropReason::idle);
    close_with(websocket::close_code::going_away, "idle");
  }

  // Leaves the room at once, then closes politely; the close handshake
  // only decides when the socket goes.
  void close_with(websocket::close_code code, const char* reason) {
    if (closing_) return;
    closing_ = true;
    end(reason);
    idle_timer_.cancel();
    if (queue_.size() > 1) queue_.erase(queue_.begin() + 1, queue_.end());  // keep the frame being written
    ws_.async_close(websocket::close_reason(code, reason), [self = this->shared_from_this()](beast::error_code) {
      beast::get_lowest_layer(self->ws_).close();
    });
  }

  void end(const std::string& why) {
    if (slot_ && !left_) log::info("leave room=" + room_tag_ + " id=" + id_ + " (" + why + ")");
    leave_room();
    place_.leave_members();
    idle_timer_.cancel();
  }

  void leave_room() {
    if (!slot_ || left_) return;
    left_ = true;
    context_.hub.leave(slot_, id_);
    if (context_.cluster) context_.cluster->leave(slot_, id_);
  }

  websocket::stream<Stream> ws_;
  ServerContext& context_;
  RoomRequest request_;
  std::string client_;
  std::string room_tag_;
  SocketPlace place_;
  net::steady_timer idle_timer_;
  TokenBucket bucket_;
  beast::flat_buffer buffer_;
  std::deque<Frame> queue_;
  std::size_t queued_bytes_ = 0;
  TokenBucket::Clock::time_point last_read_{};
  std::string id_;
  std::shared_ptr<RoomSlot> slot_;
  std::shared_ptr<RoomSlot> reserved_;  // while Redis decides on joining
  bool counted_ = false;
  bool closing_ = false;
  bool flooded_ = false;  // by control frames; the close is on its way
  bool left_ = false;
};

}  // namespace vantelo::relay
