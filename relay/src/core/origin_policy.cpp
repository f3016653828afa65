/*
 * Decides whether a WebSocket upgrade's Origin may go on. A request without the header passes;
 * otherwise some allowed entry must be "*" or equal the origin, ignoring ASCII case.
 */
#include "origin_policy.hpp"

#include <algorithm>

namespace vantelo::relay {
namespace {

// Only ASCII letters are folded; every other byte, UTF-8 included, must match exactly.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

std::vector<std::string> default_allowed_origins() { return {"null", "vantelo://app"}; }

bool origin_allowed(const std::vector<std::string>& allowed, std::optional<std::string_view> origin) {
  if (!origin) return true;
  return std::any_of(allowed.begin(), allowed.end(),
                     [&](const std::string& entry) { return entry == "*" || same_ignoring_case(entry, *origin); });
}

}  // namespace vantelo::relay
