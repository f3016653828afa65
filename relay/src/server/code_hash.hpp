#pragma once

#include <array>
#include <string>
#include <string_view>

namespace vantelo::relay {

// Room codes are secrets: whoever knows one can join the room. The log shows
// a short keyed hash instead, enough to follow one room through the log. The
// key is random per process, so a hash cannot be checked against guessed
// codes offline, nor matched across restarts.
class CodeHasher {
 public:
  CodeHasher();  // draws a fresh key
  std::string operator()(std::string_view code) const;

 private:
  std::array<unsigned char, 32> key_;
};

}  // namespace vantelo::relay
