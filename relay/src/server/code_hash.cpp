/*
 * Names room codes by an HMAC-SHA256 under the hasher's key, written as lowercase hex of the
 * digest's first bytes: short for logs, longer for Redis keys.
 */
#include "code_hash.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace vantelo::relay {

CodeHasher::CodeHasher() : key_(32) {
  // A failed draw throws rather than leaving a key of zero bytes.
  if (RAND_bytes(key_.data(), static_cast<int>(key_.size())) != 1)
    throw std::runtime_error("cannot draw a log key: no random source");
}

CodeHasher::CodeHasher(std::string key) : key_(key.begin(), key.end()) {}

std::string CodeHasher::operator()(std::string_view code) const { return hex_digest(code, 4); }

std::string CodeHasher::room_key(std::string_view code) const { return hex_digest(code, 16); }

std::string CodeHasher::hex_digest(std::string_view code, std::size_t bytes) const {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key_.data(), static_cast<int>(key_.size()), reinterpret_cast<const unsigned char*>(code.data()),
       code.size(), digest, &length);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  // Also bounded by the digest's length (32 bytes for SHA-256), so asking for more gives at most
  // 64 digits.
  for (std::size_t i = 0; i < bytes && i < length; ++i) {
    // High nibble first: byte 0xa7 becomes "a7".
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 0xF];
  }
  return out;
}

}  // namespace vantelo::relay
