#pragma once

#include <forward_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantelo::relay {

enum class JsonType { object, array, string, number, boolean, null };

// One member of a top-level JSON object. `key` is decoded (escapes resolved);
// `raw` is the value's exact text inside the frame, so that a value can be
// passed on byte for byte. Both point into the frame (a key with escapes
// into its object): keep the frame and the object.
struct JsonMember {
  std::string_view key;
  std::string_view raw;
  JsonType type;
};

struct JsonObject {
  JsonObject() = default;
  JsonObject(JsonObject&&) = default;  // moving keeps decoded_keys in place; a copy would point into this one
  JsonObject& operator=(JsonObject&&) = default;
  JsonObject(const JsonObject&) = delete;
  JsonObject& operator=(const JsonObject&) = delete;

  std::vector<JsonMember> members;
  std::forward_list<std::string> decoded_keys;  // rare; a list, so that the keys never move

  // The last member with this key, as JSON.parse on the receiving page
  // would see it when keys repeat.
  const JsonMember* find(std::string_view key) const;
};

// Validates `text` as one JSON object (RFC 8259, UTF-8, nesting at most
// `max_depth` deep) and lists its top-level members. Anything else, including
// trailing garbage, gives nullopt.
std::optional<JsonObject> scan_json_object(std::string_view text, int max_depth = 64);

// Decodes the raw text of a JSON string value (with its quotes). Lone
// surrogate escapes are kept as their 3-byte forms, as a page's JSON.parse
// would keep them as lone UTF-16 units; they never equal any kind name.
std::optional<std::string> decode_json_string(std::string_view raw);

// A JSON string literal for arbitrary UTF-8 text.
std::string json_quote(std::string_view text);

}  // namespace vantelo::relay
