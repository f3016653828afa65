#pragma once
// Decoding of a command's declared arguments from the page's JSON object.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace vantelo {

enum class ArgType {
  number,          // any JSON number, read as a 64-bit float
  boolean,         // true or false
  string,          // a JSON string
  string_or_null,  // a string, or null given explicitly
  any,             // any JSON value, passed on unchanged
  optional_any,    // any JSON value, or left out (read as null)
};

struct ArgSpec {
  std::string name;
  ArgType type;
};

// The decoded arguments of one call; only declared names are present, and
// each has already been checked against its declared type.
class Args {
 public:
  explicit Args(Json values) : values_(std::move(values)) {}

  double number(std::string_view name) const;
  bool boolean(std::string_view name) const;
  const std::string& string(std::string_view name) const;
  std::optional<std::string> string_or_null(std::string_view name) const;
  const Json& any(std::string_view name) const;

 private:
  Json values_;
};

// The page's argument text as JSON, or "invalid args for command `{command}`:
// ..." when it is not one JSON document or nests deeper than kMaxJsonDepth.
Result<Json> parse_args_text(std::string_view command, std::string_view text);

// Checks `arguments` against `specs` in declaration order. The first missing
// or mistyped argument fails the call with an error naming it and `command`.
Result<Args> decode_args(std::string_view command, const std::vector<ArgSpec>& specs, const Json& arguments);

}  // namespace vantelo
