#pragma once

#include "../core/origin_policy.hpp"
#include "../core/room_request.hpp"
#include "context.hpp"
#include "log.hpp"
#include "streams.hpp"
#include "ws_session.hpp"

#include <boost/asio/ip/address.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>

#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace vantelo::relay {

namespace http = beast::http;

template <class Stream>
inline constexpr bool is_tls_stream = std::is_same_v<Stream, TlsStream>;

// What a member's WebSocket runs on once upgraded. A plain connection drops
// basic_stream's layer: its deadline only guards the HTTP request, and the
// WebSocket keeps its own timers, so on the hot path the layer would only
// add bookkeeping to every read and write.
template <class Stream>
using MemberStream = std::conditional_t<is_tls_stream<Stream>, TlsStream, LoopSocket>;

// The first request on a new connection: a WebSocket upgrade into a room,
// GET /healthz or GET /metrics. Anything else is answered and closed; the
// relay speaks one request per connection.
template <class Stream>
class HttpSession : public std::enable_shared_from_this<HttpSession<Stream>> {
 public:
  template <class... StreamArgs>
  HttpSession(ServerContext& context, SocketPlace place, StreamArgs&&... stream_args)
      : stream_(std::forward<StreamArgs>(stream_args)...), context_(context), place_(std::move(place)) {}

  void run() {
    beast::error_code ec;
    remote_ = beast::get_lowest_layer(stream_).socket().remote_endpoint(ec).address();
    beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(10));
    if constexpr (is_tls_stream<Stream>) {
      stream_.async_handshake(boost::asio::ssl::stream_base::server,
                              [self = this->shared_from_this()](beast::error_code ec) {
                                if (!ec) self->do_read();
                              });
    } else {
      do_read();
    }
  }

 private:
  void do_read() {
    parser_.emplace();
    parser_->header_limit(8 * 1024);
    parser_->body_limit(1024);
    http::async_read(stream_, buffer_, *parser_,
                     beast::bind_front_handler(&HttpSession::on_read, this->shared_from_this()));
  }

  void on_read(beast::error_code ec, std::size_t) {
    if (ec) return;  // timed out, closed early or not HTTP: just drop it
    auto request = parser_->release();
    std::string_view target(request.target().data(), request.target().size());

    if (request.method() != http::verb::get) return refuse(http::status::method_not_allowed, "method not allowed");
    if (target == "/healthz") return respond(http::status::ok, "ok\n");
    if (target == "/metrics")
      return respond(http::status::ok, context_.metrics.render(), "text/plain; version=0.0.4; charset=utf-8");

    auto client = client_address(request);
    if (!context_.ip_limiter.allow(client)) {
      context_.metrics.drop(DropReason::ip_rate);
      return refuse(http::status::too_many_requests, "too many connections");
    }

    auto parsed = parse_room_target(target);
    if (auto* refusal = std::get_if<Refusal>(&parsed)) {
      if (refusal->status == 400) {
        context_.metrics.drop(DropReason::bad_request);
        log::info("refused from " + client.to_string() + ": " + refusal->reason);
      }
      return refuse(static_cast<http::status>(refusal->status), refusal->reason);
    }
    auto& room_request = std::get<RoomRequest>(parsed);
    if (!websocket::is_upgrade(request)) return refuse(http::status::upgrade_required, "websocket upgrade expected");
    auto origin = request.find(http::field::origin);
    if (!origin_allowed(context_.options.allow_origins,
                        origin == request.end() ? std::nullopt : std::optional(std::string_view(origin->value())))) {
      context_.metrics.drop(DropReason::origin);
      log::info("refused room=" + context_.code_hash(room_request.code) + " from " + client.to_string() +
                ": origin not allowed: " + printable(origin->value()));
      return refuse(http::status::forbidden, "origin not allowed");
    }
    if (!context_.hub.has_room_for(room_request.code)) {
      context_.metrics.drop(DropReason::room_full);
      return refuse(http::status::service_unavailable, "room full");
    }
    // Taken last, so that a refusal above holds no place. A full relay
    // turns away newcomers only, and only here: health checks and metrics
    // are answered above whatever the load.
    auto member_place = context_.members.take();
    if (!member_place) {
      context_.metrics.drop(DropReason::server_full);
      return refuse(http::status::service_unavailable, "server full");
    }
    auto address_place = context_.address_places.take(client);
    if (!address_place) {
      context_.metrics.drop(DropReason::ip_open);
      log::info("refused room=" + context_.code_hash(room_request.code) + " from " + client.to_string() +
                ": too many open connections");
      return refuse(http::status::too_many_requests, "too many open connections");
    }
    place_.hold(std::move(*member_place), std::move(*address_place));

    beast::get_lowest_layer(stream_).expires_never();
    auto session = std::make_shared<WsSession<MemberStream<Stream>>>(
        into_room_context(room_request.code), context_, std::move(room_request), client.to_string(), std::move(place_));
    // The session may now live on another thread; start it there.
    net::post(session->get_executor(),
              [session, request = std::move(request)]() mutable { session->run(std::move(request)); });
  }

  // A plain socket moves to its room's I/O thread. A TLS stream cannot
  // leave the thread it was accepted on (its session state is bound
  // there); its room's frames are posted to its loop all the same.
  MemberStream<Stream> into_room_context(const std::string& code) {
    if constexpr (is_tls_stream<Stream>) {
      return std::move(stream_);
    } else {
      auto& target = context_.io.for_room(code);
      LoopSocket socket = stream_.release_socket();
      if (&socket.get_executor().context() == &target) return socket;
      beast::error_code ec;
      auto protocol = socket.local_endpoint(ec).protocol();
      auto handle = socket.release(ec);
      if (ec) return socket;  // stays where it is
      return LoopSocket(target.get_executor(), protocol, handle);
    }
  }

  // Behind the operator's own proxy every connection comes from the proxy;
  // the client is the last address that proxy appended. Some proxies append
  // a header line of their own after the client's (HAProxy does): the last
  // line counts, or a client could name any address it likes.
  boost::asio::ip::address client_address(const http::request<http::string_body>& request) const {
    if (!context_.options.trust_forwarded_for) return remote_;
    auto lines = request.equal_range("X-Forwarded-For");
    if (lines.first == lines.second) return remote_;
    auto header = std::prev(lines.second)->value();
    std::string_view list(header.data(), header.size());
    auto comma = list.rfind(',');
    std::string_view last = comma == std::string_view::npos ? list : list.substr(comma + 1);
    while (!last.empty() && last.front() == ' ') last.remove_prefix(1);
    while (!last.empty() && last.back() == ' ') last.remove_suffix(1);
    beast::error_code ec;
    auto address = boost::asio::ip::make_address(std::string(last), ec);
    return ec ? remote_ : address;
  }

  // A header value as a log may show it: printable ASCII, not too long.
  static std::string printable(std::string_view value) {
    std::string out(value.substr(0, 100));
    for (char& c : out)
      if (c < 0x20 || c > 0x7e) c = '?';
    return out;
  }

  // A refusal's body is its short reason, one line.
  void refuse(http::status status, std::string_view reason) { respond(status, std::string(reason) + "\n"); }

  void respond(http::status status, std::string body, const char* type = "text/plain; charset=utf-8") {
    auto response = std::make_shared<http::response<http::string_body>>(status, 11);
    response->set(http::field::server, "vantelo-relay");
    response->set(http::field::content_type, type);
    response->keep_alive(false);
    response->body() = std::move(body);
    response->prepare_payload();
    http::async_write(stream_, *response, [self = this->shared_from_this(), response](beast::error_code, std::size_t) {
      beast::error_code ignored;
      beast::get_lowest_layer(self->stream_).socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
    });
  }

  Stream stream_;
  ServerContext& context_;
  SocketPlace place_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  boost::asio::ip::address remote_;
};

}  // namespace vantelo::relay
