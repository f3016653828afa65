#pragma once

#include "context.hpp"
#include "streams.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <memory>
#include <optional>
#include <string>

namespace vantelo::relay {

// Accepts connections on one address and hands each to an HTTP session,
// plain or TLS.
class Listener : public std::enable_shared_from_this<Listener> {
 public:
  Listener(ServerContext& context, boost::asio::ssl::context* tls);

  // Opens, binds and listens; on failure returns "cannot listen on ADDR: reason".
  std::string open(const boost::asio::ip::tcp::endpoint& endpoint);
  boost::asio::ip::tcp::endpoint local_endpoint() const;

  void run();
  void stop();  // thread-safe

 private:
  void do_accept();
  void on_accept(boost::system::error_code ec);

  ServerContext& context_;
  boost::asio::ssl::context* tls_;
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::steady_timer pause_;
  std::optional<LoopSocket> incoming_;
};

// "127.0.0.1:8787", "[::1]:8787".
std::string describe(const boost::asio::ip::tcp::endpoint& endpoint);

}  // namespace vantelo::relay
