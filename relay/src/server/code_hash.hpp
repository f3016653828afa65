#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantelo::relay {

// Room codes are secrets: whoever knows one can join the room. The log shows
// a short keyed hash instead, enough to follow one room through the log.
// Alone, the key is random per process, so a hash cannot be checked against
// guessed codes offline, nor matched across restarts. Nodes that share rooms
// share a key given to each of them, so that they name a room alike in
// Redis and in their logs.
class CodeHasher {
 public:
  CodeHasher();  // draws a fresh key
  explicit CodeHasher(std::string key);

  // 8 hex digits, for log lines.
  std::string operator()(std::string_view code) const;
  // 32 hex digits, for Redis: two rooms must never share a name there.
  std::string room_key(std::string_view code) const;

 private:
  std::string hex_digest(std::string_view code, std::size_t bytes) const;

  std::vector<unsigned char> key_;
};

}  // namespace vantelo::relay
