/*
 * Makes 16-hex-digit member ids from a keyed counter and checks that form. next() XORs the counter
 * with the key and passes the result through mix(). Both steps are bijections on 64-bit values, so
 * distinct counter values give distinct ids until the counter wraps.
 */
#include "member_ids.hpp"

namespace vantelo::relay {
namespace {

// splitmix64's finaliser: a bijection on 64-bit values.
std::uint64_t mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

}  // namespace

std::string MemberIds::next() {
  static constexpr char hex[] = "0123456789abcdef";
  // Relaxed ordering is enough because only the atomicity of the increment matters: each call, on
  // any thread, gets its own counter value.
  std::uint64_t v = mix(counter_.fetch_add(1, std::memory_order_relaxed) ^ key_);
  std::string id(16, '0');
  // Fills the id from its last digit backwards, so the id is v in hex, most significant digit
  // first, padded with zeros to 16 digits.
  for (int i = 15; i >= 0; --i, v >>= 4) id[static_cast<std::size_t>(i)] = hex[v & 0xF];
  return id;
}

bool is_member_id(std::string_view id) {
  if (id.size() != 16) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace vantelo::relay
