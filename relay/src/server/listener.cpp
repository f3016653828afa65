/*
 * Accepts TCP connections in a loop on the first I/O context and starts an HttpSession, TLS when a
 * TLS context was given, on a socket bound to a round-robin context. Only one accept is
 * outstanding at a time, since on_accept starts the next. Errors other than cancellation pause the
 * loop for 100 ms; stop() closes the acceptor and cancels that pause on the acceptor's own
 * executor, which ends the loop.
 */
#include "listener.hpp"

#include "http_session.hpp"
#include "log.hpp"

#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>

namespace vantelo::relay {

namespace net = boost::asio;
using tcp = net::ip::tcp;

std::string describe(const tcp::endpoint& endpoint) {
  auto address = endpoint.address();
  // IPv6 hosts are bracketed so the port's colon stays unambiguous, as in "[::1]:8787".
  std::string host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
  return host + ":" + std::to_string(endpoint.port());
}

Listener::Listener(ServerContext& context, net::ssl::context* tls)
    : context_(context), tls_(tls), acceptor_(context.io.first().get_executor()), pause_(acceptor_.get_executor()) {}

std::string Listener::open(const tcp::endpoint& endpoint) {
  boost::system::error_code ec;
  auto fail = [&](const char* step) {
    return "cannot listen on " + describe(endpoint) + ": " + step + ": " + ec.message();
  };
  if (acceptor_.open(endpoint.protocol(), ec); ec) return fail("open");
  if (acceptor_.set_option(net::socket_base::reuse_address(true), ec); ec) return fail("set_option");
  // An IPv6 listener is kept from also taking IPv4 connections.
  if (endpoint.address().is_v6()) acceptor_.set_option(net::ip::v6_only(true), ec);
  if (acceptor_.bind(endpoint, ec); ec) return fail("bind");
  if (acceptor_.listen(net::socket_base::max_listen_connections, ec); ec) return fail("listen");
  return {};
}

tcp::endpoint Listener::local_endpoint() const {
  boost::system::error_code ec;
  return acceptor_.local_endpoint(ec);
}

void Listener::run() { do_accept(); }

void Listener::stop() {
  net::post(acceptor_.get_executor(), [self = shared_from_this()] {
    boost::system::error_code ignored;
    self->acceptor_.close(ignored);
    self->pause_.cancel();
  });
}

void Listener::do_accept() {
  incoming_.emplace(context_.io.next().get_executor());
  acceptor_.async_accept(*incoming_, beast::bind_front_handler(&Listener::on_accept, shared_from_this()));
}

void Listener::on_accept(boost::system::error_code ec) {
  // The socket leaves incoming_ before any return, so it is closed or handed on in every case.
  LoopSocket socket = std::move(*incoming_);
  incoming_.reset();
  if (ec == net::error::operation_aborted || !acceptor_.is_open()) return;
  if (ec) {
    // Usually out of file descriptors: wait a moment instead of spinning.
    log::warn("accept on " + describe(local_endpoint()) + ": " + ec.message());
    pause_.expires_after(std::chrono::milliseconds(100));
    pause_.async_wait([self = shared_from_this()](boost::system::error_code wait_ec) {
      if (!wait_ec) self->do_accept();
    });
    return;
  }
  // With no socket place left, the connection is closed at once and counted as server_full.
  auto socket_place = context_.sockets.take();
  if (!socket_place) {
    context_.metrics.drop(DropReason::server_full);
    socket.close(ec);
  } else {
    // The place travels with the session and is handed on to the WebSocket session on upgrade.
    SocketPlace place(std::move(*socket_place));
    socket.set_option(tcp::no_delay(true), ec);
    if (tls_) {
      std::make_shared<HttpSession<TlsStream>>(context_, std::move(place), std::move(socket), *tls_)->run();
    } else {
      std::make_shared<HttpSession<PlainStream>>(context_, std::move(place), std::move(socket))->run();
    }
  }
  do_accept();
}

}  // namespace vantelo::relay
