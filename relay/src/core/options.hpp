#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantelo::relay {

struct ListenAddress {
  std::string host;  // an IP literal, without brackets
  unsigned short port;
};

enum class LogLevel { info, warn, error };

struct Options {
  std::vector<ListenAddress> listen;  // empty means 127.0.0.1:8787
  unsigned threads = 0;               // 0 means one per core
  std::string tls_cert;
  std::string tls_key;
  std::size_t max_members = 16;
  std::size_t max_connections = 20000;
  std::size_t max_frame = 64 * 1024;
  double msg_rate = 100;
  double msg_burst = 200;
  double ip_rate = 10;
  double ip_burst = 20;
  std::chrono::seconds idle_timeout{30};
  std::size_t max_queue = 1024 * 1024;
  bool trust_forwarded_for = false;
  // Shared rooms: the Redis server, this node's name, and the file holding
  // the key that hides room codes, which every node must share.
  std::optional<ListenAddress> redis;  // host may be a name
  std::string node;
  std::string hash_key_file;
  LogLevel log_level = LogLevel::info;
};

struct ShowHelp {};
struct ShowVersion {};
struct OptionError {
  std::string message;
};

using ParsedOptions = std::variant<Options, ShowHelp, ShowVersion, OptionError>;

ParsedOptions parse_options(const std::vector<std::string_view>& args);

// "127.0.0.1:8787" or "[::1]:8787".
std::variant<ListenAddress, OptionError> parse_listen_address(std::string_view text);

std::string help_text();

}  // namespace vantelo::relay
