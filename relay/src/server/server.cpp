/*
 * Starts the relay and runs it until shutdown, returning 1 if TLS, the hash key, an address or a
 * listener fails to set up. Shared state (metrics, code hasher, member ids, hub, IP limiter,
 * address places, optional cluster) is declared before the IoPool, so it outlives the loops that
 * use it. The first loop also carries the limiter's prune timer, the drain timer and the signal
 * set. The first SIGINT or SIGTERM stops the listeners, asks each drained connection to go away,
 * and stops the threads once connections reach zero or the deadline passes; a second signal stops
 * them at once.
 */
#include "server.hpp"

#include "address_places.hpp"
#include "cluster.hpp"
#include "code_hash.hpp"
#include "context.hpp"
#include "hash_key_file.hpp"
#include "hub.hpp"
#include "io_pool.hpp"
#include "ip_limiter.hpp"
#include "listener.hpp"
#include "log.hpp"
#include "metrics.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <openssl/rand.h>

#include <csignal>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace vantelo::relay {

namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

namespace {

// Upper bound on how long shutdown waits for members to close before the I/O threads are stopped
// regardless.
constexpr auto drain_deadline = std::chrono::milliseconds(800);

// Allows TLS 1.2 and later only, since SSLv2, SSLv3, TLS 1.0 and 1.1 are switched off. On failure
// it logs which file failed and returns nullopt.
std::optional<ssl::context> load_tls(const Options& options) {
  ssl::context tls(ssl::context::tls_server);
  tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                  ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
  boost::system::error_code ec;
  tls.use_certificate_chain_file(options.tls_cert, ec);
  if (ec) {
    log::error("cannot load TLS certificate " + options.tls_cert + ": " + ec.message());
    return std::nullopt;
  }
  tls.use_private_key_file(options.tls_key, ssl::context::pem, ec);
  if (ec) {
    log::error("cannot load TLS key " + options.tls_key + ": " + ec.message());
    return std::nullopt;
  }
  return tls;
}

// Fills eight bytes from OpenSSL's generator to seed MemberIds, and throws if RAND_bytes reports
// failure.
std::uint64_t random_u64() {
  std::uint64_t value = 0;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1)
    throw std::runtime_error("cannot draw random bytes");
  return value;
}

// Polls until every member has closed, or the deadline passes, then stops
// the I/O threads.
void stop_when_drained(const std::shared_ptr<net::steady_timer>& timer, IoPool& io, Metrics& metrics,
                       std::chrono::steady_clock::time_point deadline) {
  // Polls every 10 ms. If connections reach zero 35 ms into the drain, the threads stop at the
  // next poll, around 40 ms; otherwise they stop at the 800 ms deadline. The error code is
  // ignored, so a cancelled wait still polls again.
  if (metrics.connections.load() == 0 || std::chrono::steady_clock::now() >= deadline) {
    io.stop();
    return;
  }
  timer->expires_after(std::chrono::milliseconds(10));
  timer->async_wait(
      [timer, &io, &metrics, deadline](boost::system::error_code) { stop_when_drained(timer, io, metrics, deadline); });
}

// Re-arms itself after each prune. It stops only when the wait reports an error, which is what the
// shutdown handler's cancel causes.
void prune_every_10s(const std::shared_ptr<net::steady_timer>& timer, IpLimiter& limiter) {
  timer->expires_after(std::chrono::seconds(10));
  timer->async_wait([timer, &limiter](boost::system::error_code ec) {
    if (ec) return;
    limiter.prune();
    prune_every_10s(timer, limiter);
  });
}

}  // namespace

int run_server(const Options& options) {
  log::set_level(options.log_level);
  // With SIGPIPE ignored, a write to a socket the peer closed fails with an error instead of
  // ending the process.
  std::signal(SIGPIPE, SIG_IGN);

  std::optional<ssl::context> tls;
  // An empty certificate path means plain ws with no TLS context.
  if (!options.tls_cert.empty()) {
    tls = load_tls(options);
    if (!tls) return 1;
  }

  // Declared before the io_context: handlers destroyed with it still
  // reach the hub and the metrics.
  Metrics metrics;
  std::optional<CodeHasher> code_hash;
  // With Redis, a hash key read from the key file is required, and startup fails without one.
  // Otherwise the hasher is default-constructed.
  if (options.redis) {
    auto key = read_hash_key(options.hash_key_file);
    if (!key) return 1;
    code_hash.emplace(std::move(*key));
  } else {
    code_hash.emplace();
  }
  MemberIds ids(random_u64());
  Hub hub(options.max_members, metrics);
  IpLimiter ip_limiter(options.ip_rate, options.ip_burst);
  AddressPlaces address_places(options.ip_connections);
  // Before the I/O threads' loops: connections they still hold at the end
  // tell the cluster they leave.
  std::optional<Cluster> cluster;
  if (options.redis) cluster.emplace(options, *code_hash, metrics);
  // A setting of 0 means one thread per hardware thread. The count is at least 1, because
  // hardware_concurrency may report 0.
  unsigned threads = options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
  IoPool io(threads);
  ServerContext context{
      options, metrics, hub, ip_limiter, address_places, *code_hash, ids, io, cluster ? &*cluster : nullptr};
  net::io_context& ioc = io.first();

  std::vector<std::shared_ptr<Listener>> listeners;
  for (const auto& address : options.listen) {
    boost::system::error_code ec;
    // Only literal IP addresses are accepted here; host names fail.
    auto ip = net::ip::make_address(address.host, ec);
    if (ec) {
      log::error("cannot listen on " + address.host + ": not an IP address");
      return 1;
    }
    auto listener = std::make_shared<Listener>(context, tls ? &*tls : nullptr);
    // open reports success with an empty string. Any failure returns 1, and listeners already
    // started are destroyed on that return.
    if (auto error = listener->open(tcp::endpoint(ip, address.port)); !error.empty()) {
      log::error(error);
      return 1;
    }
    log::info(std::string("listening on ") + describe(listener->local_endpoint()) + (tls ? " (wss)" : " (ws)"));
    listener->run();
    listeners.push_back(std::move(listener));
  }

  auto prune_timer = std::make_shared<net::steady_timer>(ioc);
  prune_every_10s(prune_timer, ip_limiter);

  auto drain_timer = std::make_shared<net::steady_timer>(ioc);
  net::signal_set signals(ioc, SIGINT, SIGTERM);
  // Captures by reference are valid because every captured local lives until io.run returns.
  signals.async_wait([&](boost::system::error_code ec, int signal) {
    if (ec) return;
    log::info(std::string("shutting down on ") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
    for (auto& listener : listeners) listener->stop();
    prune_timer->cancel();
    for (auto& connection : hub.drain()) connection->go_away();
    // A second signal means "now".
    signals.async_wait([&](boost::system::error_code again, int) {
      // An error here means the wait was cancelled, so only a real second signal stops the loops.
      if (!again) io.stop();
    });
    stop_when_drained(drain_timer, io, metrics, std::chrono::steady_clock::now() + drain_deadline);
  });

  // The cluster starts just before the loops run and stops only after every I/O thread has
  // returned.
  if (cluster) cluster->start();
  io.run();
  if (cluster) cluster->stop();
  log::info("stopped");
  return 0;
}

}  // namespace vantelo::relay
