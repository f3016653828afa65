#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantelo::relay {

// Gives every connection of this process a distinct id. The ids are a keyed
// permutation of a counter, so they never repeat, yet do not tell a peer how
// many connections the relay has seen.
class MemberIds {
 public:
  explicit MemberIds(std::uint64_t key) : key_(key) {}

  std::string next();

 private:
  std::uint64_t key_;
  std::atomic<std::uint64_t> counter_{0};
};

// Whether `id` has the form next() gives: 16 lower-case hex digits.
bool is_member_id(std::string_view id);

}  // namespace vantelo::relay
