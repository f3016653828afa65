/*
 * Turns an upgrade's request target into a RoomRequest or a Refusal. The path must start with /r/
 * and carry a valid code, and the query's role and name are percent-decoded and checked. Each
 * failure gives 400 with a short reason, except a path outside /r/, which gives 404.
 */
#include "room_request.hpp"

#include "hex.hpp"
#include "json_scan.hpp"
#include "room_code.hpp"

#include <optional>

namespace vantelo::relay {
namespace {

// Percent-decoding as encodeURIComponent's inverse: '+' is left as it is.
std::optional<std::string> percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // When read_hex yields nothing for the two characters after '%', the whole value is rejected;
    // otherwise they become one byte and are skipped.
    auto byte = read_hex(s, i + 1, 2);
    if (!byte) return std::nullopt;
    out += static_cast<char>(*byte);
    i += 2;
  }
  return out;
}

Refusal refuse(std::string reason) { return {400, std::move(reason)}; }

}  // namespace

bool is_acceptable_name(std::string_view name) {
  if (name.size() > max_name_bytes) return false;
  // The name is wrapped as a JSON string member and scanned, so its rules are the JSON scanner's.
  return scan_json_object("{\"n\":" + json_quote(name) + "}").has_value();
}

std::variant<RoomRequest, Refusal> parse_room_target(std::string_view target) {
  std::string_view path = target, query;
  if (auto q = target.find('?'); q != std::string_view::npos) {
    path = target.substr(0, q);
    query = target.substr(q + 1);
  }
  constexpr std::string_view prefix = "/r/";
  if (path.substr(0, prefix.size()) != prefix) return Refusal{404, "not found"};

  RoomRequest request;
  request.code = std::string(path.substr(prefix.size()));
  if (!is_valid_room_code(request.code)) return refuse("bad room code");

  std::optional<std::string> role, name;
  while (!query.empty()) {
    std::string_view pair = query.substr(0, query.find('&'));
    // Drops the pair and its '&', or only the pair at the end; "a&&b" thus yields an empty pair
    // that matches no key.
    query.remove_prefix(std::min(query.size(), pair.size() + 1));
    std::string_view key = pair.substr(0, pair.find('='));
    // A key without '=' gets an empty value, so a bare "role" decodes to an empty string and is
    // refused below.
    std::string_view value = key.size() < pair.size() ? pair.substr(key.size() + 1) : std::string_view{};
    if (key == "role") {
      role = percent_decode(value);
      if (!role) return refuse("bad role");
    } else if (key == "name") {
      name = percent_decode(value);
      if (!name || !is_acceptable_name(*name)) return refuse("bad name");
    }
  }
  // A repeated role or name overrides the earlier one; a missing role matches neither and is
  // refused.
  if (role == "point")
    request.role = Role::point;
  else if (role == "view")
    request.role = Role::view;
  else
    return refuse("bad role");
  request.name = name.value_or("");
  return request;
}

}  // namespace vantelo::relay
