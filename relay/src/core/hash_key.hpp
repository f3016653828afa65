#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

namespace vantelo::relay {

// The rules for the file that holds the key every node shares for hiding
// room codes. Whoever can write it can change how rooms are named in Redis
// and in the logs; whoever can read it can check guessed codes against them.

// More than this is not a key (a device, a wrong file): the relay reads no
// further.
inline constexpr std::size_t max_hash_key_bytes = 4096;
inline constexpr std::size_t min_hash_key_bytes = 16;

struct KeyFileRefused {
  std::string message;
};
struct KeyFileWarning {
  std::string message;  // empty when all is well
};

// Judges the file by its st_mode: refused unless it is a regular file that
// neither its group nor others can write; a warning when they can read it.
std::variant<KeyFileWarning, KeyFileRefused> judge_key_file_mode(std::string_view path, unsigned mode);

// The key from the file's first bytes (at most max_hash_key_bytes + 1 read):
// the content without a trailing line end.
std::variant<std::string, KeyFileRefused> key_from_content(std::string_view path, std::string content);

}  // namespace vantelo::relay
