#include "options.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <optional>

namespace vantelo::relay {
namespace {

template <class T>
std::optional<T> parse_number(std::string_view text) {
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::variant<ListenAddress, OptionError> parse_listen_address(std::string_view text) {
  auto bad = [&] {
    return OptionError{"--listen: expected HOST:PORT or [IPV6]:PORT, got \"" + std::string(text) + "\""};
  };
  std::string_view host, port;
  if (!text.empty() && text.front() == '[') {
    auto close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') return bad();
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return bad();
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (host.find(':') != std::string_view::npos) return bad();  // IPv6 needs brackets
  }
  auto number = parse_number<unsigned>(port);
  if (host.empty() || !number || *number > 65535) return bad();
  return ListenAddress{std::string(host), static_cast<unsigned short>(*number)};
}

ParsedOptions parse_options(const std::vector<std::string_view>& args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view name = args[i];
    std::optional<std::string_view> inline_value;
    if (auto eq = name.find('='); name.starts_with("--") && eq != std::string_view::npos) {
      inline_value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    if (name == "--help" || name == "-h") return ShowHelp{};
    if (name == "--version") return ShowVersion{};
    if (name == "--trust-forwarded-for") {
      options.trust_forwarded_for = true;
      continue;
    }

    static constexpr std::string_view valued[] = {
        "--listen",    "--threads",  "--tls-cert",  "--tls-key", "--max-members", "--max-connections", "--max-frame",
        "--max-queue", "--msg-rate", "--msg-burst", "--ip-rate", "--ip-burst",    "--idle-timeout",    "--log-level"};
    if (std::find(std::begin(valued), std::end(valued), name) == std::end(valued))
      return OptionError{"unknown option \"" + std::string(args[i]) + "\" (see --help)"};

    std::string_view value;
    if (inline_value) {
      value = *inline_value;
    } else {
      if (i + 1 >= args.size()) return OptionError{std::string(name) + ": missing value (see --help)"};
      value = args[++i];
    }
    auto bad = [&](std::string_view what) {
      return OptionError{std::string(name) + ": expected " + std::string(what) + ", got \"" + std::string(value) +
                         "\""};
    };
    auto positive_count = [&](std::size_t& out) -> std::optional<OptionError> {
      auto n = parse_number<std::size_t>(value);
      if (!n || *n == 0) return bad("a positive whole number");
      out = *n;
      return std::nullopt;
    };
    auto positive_rate = [&](double& out) -> std::optional<OptionError> {
      auto n = parse_number<double>(value);
      if (!n || !std::isfinite(*n) || *n <= 0) return bad("a positive number");
      out = *n;
      return std::nullopt;
    };

    std::optional<OptionError> error;
    if (name == "--listen") {
      auto parsed = parse_listen_address(value);
      if (auto* e = std::get_if<OptionError>(&parsed)) return *e;
      options.listen.push_back(std::get<ListenAddress>(parsed));
    } else if (name == "--threads") {
      std::size_t n = 0;
      error = positive_count(n);
      options.threads = static_cast<unsigned>(n);
    } else if (name == "--tls-cert") {
      options.tls_cert = std::string(value);
    } else if (name == "--tls-key") {
      options.tls_key = std::string(value);
    } else if (name == "--max-members") {
      error = positive_count(options.max_members);
    } else if (name == "--max-connections") {
      error = positive_count(options.max_connections);
    } else if (name == "--max-frame") {
      error = positive_count(options.max_frame);
    } else if (name == "--max-queue") {
      error = positive_count(options.max_queue);
    } else if (name == "--msg-rate") {
      error = positive_rate(options.msg_rate);
    } else if (name == "--msg-burst") {
      error = positive_rate(options.msg_burst);
    } else if (name == "--ip-rate") {
      error = positive_rate(options.ip_rate);
    } else if (name == "--ip-burst") {
      error = positive_rate(options.ip_burst);
    } else if (name == "--idle-timeout") {
      std::size_t seconds = 0;
      error = positive_count(seconds);
      options.idle_timeout = std::chrono::seconds(seconds);
    } else if (name == "--log-level") {
      if (value == "info")
        options.log_level = LogLevel::info;
      else if (value == "warn")
        options.log_level = LogLevel::warn;
      else if (value == "error")
        options.log_level = LogLevel::error;
      else
        error = bad("info, warn or error");
    }
    if (error) return *error;
  }
  if (options.tls_cert.empty() != options.tls_key.empty())
    return OptionError{"--tls-cert and --tls-key must be given together"};
  if (options.listen.empty()) options.listen.push_back({"127.0.0.1", 8787});
  return options;
}

std::string help_text() {
  return R"(Usage: vantelo-relay [OPTIONS]

Relays pointer, pulse, text and screen-size messages between the members of a
room. Clients connect with a WebSocket to /r/{code}?role=point|view&name=NAME.
GET /healthz answers 200; GET /metrics answers Prometheus text.

Options:
  --listen HOST:PORT         address to listen on; IPv6 as [::1]:PORT; may be
                             repeated; port 0 picks a free port (logged)
                             (default 127.0.0.1:8787)
  --threads N                I/O threads (default: one per core)
  --tls-cert FILE            PEM certificate chain; serve wss:// and https://
  --tls-key FILE             PEM private key for --tls-cert
  --max-members N            members per room (default 16)
  --max-connections N        open connections in all (default 20000)
  --max-frame BYTES          largest message; bigger closes with 1009
                             (default 65536)
  --msg-rate N               messages per second per connection, sustained;
                             more closes with 1008 (default 100)
  --msg-burst N              messages a connection may send at once (default 200)
  --ip-rate N                new connections per second per client address;
                             more are answered 429 (default 10)
  --ip-burst N               new connections at once per address (default 20)
  --idle-timeout SECONDS     close a connection that sends nothing this long
                             (default 30)
  --max-queue BYTES          unsent bytes queued for one connection before it
                             is dropped as too slow (default 1048576)
  --trust-forwarded-for      take the client address from the last entry of
                             X-Forwarded-For (only behind your own proxy)
  --log-level LEVEL          info, warn or error (default info)
  --version                  print the version and exit
  -h, --help                 print this help and exit
)";
}

}  // namespace vantelo::relay
