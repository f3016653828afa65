/*
 * Parses the relay's command line into Options, driven by the kOptions table. Each row names an
 * option, says whether it takes a value, and holds the function that applies it along with its
 * help text. parse_options splits "--name=value", looks up the name, takes the value inline or
 * from the next argument, and calls the row's function. A non-empty Outcome (an error, the help or
 * the version) ends parsing at once. After the last argument, parse_options checks rules that
 * involve several options and fills in the default listen address and origins. help_text lays out
 * the same table in two columns.
 */
#include "options.hpp"

#include "cluster_names.hpp"

#include <charconv>
#include <cmath>
#include <optional>

namespace vantelo::relay {
namespace {

template <class T>
std::optional<T> parse_number(std::string_view text) {
  T value{};
  // The whole text must be consumed, so "12x" and the empty text fail. For unsigned types a
  // leading '-' fails.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// An option as given: its name (without any "=value") and its value, empty
// for an option that takes none.
struct Given {
  std::string_view name;
  std::string_view value;

  // For example, "--max-members 0" gives: --max-members: expected a positive whole number, got
  // "0".
  OptionError bad(std::string_view what) const {
    return OptionError{std::string(name) + ": expected " + std::string(what) + ", got \"" + std::string(value) + "\""};
  }
};

// What applying one option leads to: nothing, to go on with the next, or the
// answer for the whole command line (an error, the help or the version).
using Outcome = std::optional<ParsedOptions>;

Outcome read_count(const Given& given, std::size_t& out) {
  auto n = parse_number<std::size_t>(given.value);
  // Zero is refused, so every count set this way is at least 1.
  if (!n || *n == 0) return given.bad("a positive whole number");
  out = *n;
  return std::nullopt;
}

// The field is a template argument, so each row gets its own plain function pointer without a
// capture.
template <std::size_t Options::*field>
Outcome set_count(Options& options, const Given& given) {
  return read_count(given, options.*field);
}

template <double Options::*field>
Outcome set_rate(Options& options, const Given& given) {
  auto n = parse_number<double>(given.value);
  // from_chars for double accepts "inf" and "nan". NaN fails no comparison with 0, so isfinite is
  // what refuses both.
  if (!n || !std::isfinite(*n) || *n <= 0) return given.bad("a positive number");
  options.*field = *n;
  return std::nullopt;
}

struct OptionRow {
  std::string_view name;
  bool takes_value;
  Outcome (*apply)(Options&, const Given&);
  // For --help: the left column, and the description with its lines
  // separated by '\n'. No usage: another row's help covers this one.
  std::string_view usage;
  std::string_view help;
};

// In the order --help lists them.
constexpr OptionRow kOptions[] = {
    {"--listen", true,
     [](Options& options, const Given& given) -> Outcome {
       auto parsed = parse_listen_address(given.value);
       if (auto* error = std::get_if<OptionError>(&parsed)) return *error;
       options.listen.push_back(std::get<ListenAddress>(parsed));
       return std::nullopt;
     },
     "--listen HOST:PORT",
     "address to listen on; IPv6 as [::1]:PORT; may be\n"
     "repeated; port 0 picks a free port (logged)\n"
     "(default 127.0.0.1:8787)"},
    {"--threads", true,
     [](Options& options, const Given& given) -> Outcome {
       // n stays 0 on a bad value. The error then ends parsing, so that 0 is never used.
       std::size_t n = 0;
       auto error = read_count(given, n);
       options.threads = static_cast<unsigned>(n);
       return error;
     },
     "--threads N", "I/O threads (default: one per core)"},
    {"--tls-cert", true,
     [](Options& options, const Given& given) -> Outcome {
       options.tls_cert = std::string(given.value);
       return std::nullopt;
     },
     "--tls-cert FILE", "PEM certificate chain; serve wss:// and https://"},
    {"--tls-key", true,
     [](Options& options, const Given& given) -> Outcome {
       options.tls_key = std::string(given.value);
       return std::nullopt;
     },
     "--tls-key FILE", "PEM private key for --tls-cert"},
    {"--max-members", true, set_count<&Options::max_members>, "--max-members N", "members per room (default 16)"},
    {"--max-connections", true, set_count<&Options::max_connections>, "--max-connections N",
     "members (WebSockets) in all; more are answered\n"
     "503, while health checks and metrics are\n"
     "answered at any load (default 20000)"},
    {"--max-frame", true, set_count<&Options::max_frame>, "--max-frame BYTES",
     "largest message; bigger closes with 1009\n"
     "(default 65536)"},
    {"--msg-rate", true, set_rate<&Options::msg_rate>, "--msg-rate N",
     "messages per second per connection, sustained;\n"
     "more closes with 1008 (default 100)"},
    {"--msg-burst", true, set_rate<&Options::msg_burst>, "--msg-burst N",
     "messages a connection may send at once (default 200)"},
    {"--ip-rate", true, set_rate<&Options::ip_rate>, "--ip-rate N",
     "new connections per second per client address;\n"
     "more are answered 429 (default 10)"},
    {"--ip-burst", true, set_rate<&Options::ip_burst>, "--ip-burst N",
     "new connections at once per address (default 20)"},
    {"--ip-connections", true, set_count<&Options::ip_connections>, "--ip-connections N",
     "open connections per client address; more are\n"
     "answered 429 (default 256)"},
    {"--idle-timeout", true,
     [](Options& options, const Given& given) -> Outcome {
       // As with --threads, a bad value leaves 0 here, and the returned error discards it.
       std::size_t seconds = 0;
       auto error = read_count(given, seconds);
       options.idle_timeout = std::chrono::seconds(seconds);
       return error;
     },
     "--idle-timeout SECONDS",
     "close a connection that sends nothing this long\n"
     "(default 30)"},
    {"--max-queue", true, set_count<&Options::max_queue>, "--max-queue BYTES",
     "unsent bytes queued for one connection before it\n"
     "is dropped as too slow (default 1048576)"},
    {"--trust-forwarded-for", false,
     [](Options& options, const Given&) -> Outcome {
       options.trust_forwarded_for = true;
       return std::nullopt;
     },
     "--trust-forwarded-for",
     "take the client address from the last entry of\n"
     "X-Forwarded-For (only behind your own proxy)"},
    {"--allow-origin", true,
     [](Options& options, const Given& given) -> Outcome {
       // Refuses an empty value or one with a comma, space or tab, so "a, b" is refused and each
       // flag carries one origin.
       if (given.value.empty() || given.value.find_first_of(", \t") != std::string_view::npos)
         return given.bad("one origin such as https://example.org, null or *");
       options.allow_origins.emplace_back(given.value);
       return std::nullopt;
     },
     "--allow-origin ORIGIN",
     "a browser page's Origin that may connect; may be\n"
     "repeated, * allows any; others are answered 403.\n"
     "Replaces the default: the app's own pages\n"
     "(null and vantelo://app). Clients that send no\n"
     "Origin are always let in"},
    {"--redis", true,
     [](Options& options, const Given& given) -> Outcome {
       auto parsed = parse_listen_address(given.value);
       // Unlike --listen, port 0 is refused here. The parser's own message names --listen, so it
       // is replaced with one naming this option.
       if (std::holds_alternative<OptionError>(parsed) || std::get<ListenAddress>(parsed).port == 0)
         return given.bad("HOST:PORT");
       options.redis = std::get<ListenAddress>(parsed);
       return std::nullopt;
     },
     "--redis HOST:PORT",
     "share rooms with the other nodes through this\n"
     "Redis server (needs --node and --hash-key-file)"},
    {"--node", true,
     [](Options& options, const Given& given) -> Outcome {
       if (!valid_node_name(given.value)) return given.bad("1 to 64 of A-Z a-z 0-9 . _ -");
       options.node = std::string(given.value);
       return std::nullopt;
     },
     "--node NAME", "this node's name in logs and in Redis"},
    {"--hash-key-file", true,
     [](Options& options, const Given& given) -> Outcome {
       options.hash_key_file = std::string(given.value);
       return std::nullopt;
     },
     "--hash-key-file FILE",
     "secret (16 bytes to 4 KiB) for the keyed hash that\n"
     "hides room codes in logs and Redis; the same on\n"
     "every node; a regular file only its owner can\n"
     "write (and should read)"},
    {"--log-level", true,
     [](Options& options, const Given& given) -> Outcome {
       if (given.value == "info")
         options.log_level = LogLevel::info;
       else if (given.value == "warn")
         options.log_level = LogLevel::warn;
       else if (given.value == "error")
         options.log_level = LogLevel::error;
       else
         return given.bad("info, warn or error");
       return std::nullopt;
     },
     "--log-level LEVEL", "info, warn or error (default info)"},
    {"--version", false, [](Options&, const Given&) -> Outcome { return ShowVersion{}; }, "--version",
     "print the version and exit"},
    {"-h", false, [](Options&, const Given&) -> Outcome { return ShowHelp{}; }, "", ""},
    {"--help", false, [](Options&, const Given&) -> Outcome { return ShowHelp{}; }, "-h, --help",
     "print this help and exit"},
};

// An exact, linear match on the name alone, after any "=value" has been cut off.
const OptionRow* find_option(std::string_view name) {
  for (const auto& row : kOptions)
    if (row.name == name) return &row;
  return nullptr;
}

}  // namespace

std::variant<ListenAddress, OptionError> parse_listen_address(std::string_view text) {
  auto bad = [&] {
    return OptionError{"--listen: expected HOST:PORT or [IPV6]:PORT, got \"" + std::string(text) + "\""};
  };
  std::string_view host, port;
  // The bracket form: "[::1]:8787" gives host "::1" and port "8787". A ':' must follow the ']'
  // directly.
  if (!text.empty() && text.front() == '[') {
    auto close = text.find(']');
    // Refuses "[::1]", where nothing follows the bracket, and "[::1]8787".
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') return bad();
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    // Splits at the last colon. Since an unbracketed host may not hold a colon, "::1:80" is
    // refused below.
    auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return bad();
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (host.find(':') != std::string_view::npos) return bad();  // IPv6 needs brackets
  }
  auto number = parse_number<unsigned>(port);
  // An empty port fails to parse and 65536 is refused. Port 0 passes here and picks a free port.
  if (host.empty() || !number || *number > 65535) return bad();
  return ListenAddress{std::string(host), static_cast<unsigned short>(*number)};
}

ParsedOptions parse_options(const std::vector<std::string_view>& args) {
  Options options;
  // If no --allow-origin is given, the default is put back after the loop.
  options.allow_origins.clear();  // the first --allow-origin replaces the default
  for (std::size_t i = 0; i < args.size(); ++i) {
    Given given{args[i], {}};
    std::optional<std::string_view> inline_value;
    // Only arguments starting with "--" are split, at the first '='. So "--listen=[::1]:80" works
    // and a value may itself hold '='.
    if (auto eq = given.name.find('='); given.name.starts_with("--") && eq != std::string_view::npos) {
      inline_value = given.name.substr(eq + 1);
      given.name = given.name.substr(0, eq);
    }
    const OptionRow* option = find_option(given.name);
    // The message quotes the argument as given, including any "=value".
    if (!option) return OptionError{"unknown option \"" + std::string(args[i]) + "\" (see --help)"};
    // An option without a value ignores one given with "=".
    if (option->takes_value) {
      // An inline value is used even when it is empty ("--node="), and the row then judges it.
      // Otherwise the next argument is taken as the value, whatever it looks like.
      if (inline_value)
        given.value = *inline_value;
      else if (i + 1 < args.size())
        given.value = args[++i];
      else
        return OptionError{std::string(given.name) + ": missing value (see --help)"};
    }
    // The first error, help or version request ends parsing and discards everything applied so
    // far. A repeated single-valued option keeps its last value.
    if (auto outcome = option->apply(options, given)) return std::move(*outcome);
  }
  // Exactly one of the two being empty is refused.
  if (options.tls_cert.empty() != options.tls_key.empty())
    return OptionError{"--tls-cert and --tls-key must be given together"};
  if (options.redis && (options.node.empty() || options.hash_key_file.empty()))
    return OptionError{
        "--redis needs --node NAME and --hash-key-file FILE: the nodes hide room codes in Redis under a key "
        "they share, and there is no default key"};
  if (!options.redis && (!options.node.empty() || !options.hash_key_file.empty()))
    return OptionError{"--node and --hash-key-file only apply with --redis"};
  // The default address is used only when no --listen was given.
  if (options.listen.empty()) options.listen.push_back({"127.0.0.1", 8787});
  if (options.allow_origins.empty()) options.allow_origins = default_allowed_origins();
  return options;
}

std::string help_text() {
  // Descriptions start in this column, their continuation lines too.
  constexpr std::size_t description_column = 29;
  std::string text = R"(Usage: vantelo-relay [OPTIONS]

Relays pointer, pulse, text and screen-size messages between the members of a
room. Clients connect with a WebSocket to /r/{code}?role=point|view&name=NAME.
GET /healthz answers 200; GET /metrics answers Prometheus text.

Options:
)";
  for (const auto& option : kOptions) {
    if (option.usage.empty()) continue;
    const std::string left = "  " + std::string(option.usage);
    text += left;
    // Pads to column 29, or a single space when the usage is wider. For example, "
    // --hash-key-file FILE" is 22 characters and gets 7 spaces.
    text.append(left.size() < description_column ? description_column - left.size() : 1, ' ');
    std::string_view help = option.help;
    // Each '\n' in the help is kept and the next line is indented to the description column. The
    // last line gets its line end after the loop.
    for (auto newline = help.find('\n'); newline != std::string_view::npos; newline = help.find('\n')) {
      text += help.substr(0, newline + 1);
      text.append(description_column, ' ');
      help.remove_prefix(newline + 1);
    }
    text += help;
    text += '\n';
  }
  return text;
}

}  // namespace vantelo::relay
