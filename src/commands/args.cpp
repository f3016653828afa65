/*
 * Turns a command's JSON argument text into checked values. parse_args_text rejects deeply nested
 * or malformed text. decode_args then checks each spec against the parsed object and builds a new
 * object holding only the specified keys. Args getters read that object with at() and assume
 * decode_args already matched the type. A name that was not in the specs throws from at().
 */
#include "commands/args.h"

#include "core/json_depth.h"

namespace vantelo {
namespace {

// Words for the expected type in error messages. The final return covers values outside the enum.
const char* type_word(ArgType type) {
  switch (type) {
    case ArgType::number: return "a number";
    case ArgType::boolean: return "a boolean";
    case ArgType::string: return "a string";
    case ArgType::string_or_null: return "a string or null";
    case ArgType::any:
    case ArgType::optional_any: return "a JSON value";
  }
  return "a value";
}

const char* json_word(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "a number";
    default: return "an unsupported value";
  }
}

// any and optional_any accept every value, null included.
bool matches(ArgType type, const Json& value) {
  switch (type) {
    case ArgType::number: return value.is_number();
    case ArgType::boolean: return value.is_boolean();
    case ArgType::string: return value.is_string();
    case ArgType::string_or_null: return value.is_string() || value.is_null();
    case ArgType::any:
    case ArgType::optional_any: return true;
  }
  return false;
}

}  // namespace

Result<Json> parse_args_text(std::string_view command, std::string_view text) {
  const std::string prefix = "invalid args for command `" + std::string(command) + "`: ";
  // Depth is checked on the raw text before parsing, so over-nested input is refused without
  // building a tree.
  if (json_nests_deeper_than(text))
    return Error{prefix + "arguments nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"};
  // Parses without throwing; a parse failure yields a discarded value instead.
  Json args = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (args.is_discarded()) return Error{prefix + "not a JSON document"};
  return args;
}

// Arguments that are not an object count as having no keys, so each required spec fails as missing
// and each optional_any becomes null. Keys without a spec are dropped. Example: spec "ratio" as a
// number given "x" yields "invalid args `ratio` for command `…`: expected a number, got a string".
Result<Args> decode_args(std::string_view command, const std::vector<ArgSpec>& specs, const Json& arguments) {
  Json decoded = Json::object();
  for (const ArgSpec& spec : specs) {
    auto prefix = "invalid args `" + spec.name + "` for command `" + std::string(command) + "`: ";
    const Json* value = nullptr;
    if (arguments.is_object()) {
      auto found = arguments.find(spec.name);
      if (found != arguments.end()) value = &*found;
    }
    // Absent is not null: a page that leaves an argument out gets told, whatever its type.
    if (value == nullptr && spec.type == ArgType::optional_any) {
      decoded[spec.name] = nullptr;
      continue;
    }
    // Checks stop at the first failing spec, so only one error is reported.
    if (value == nullptr) return Error{prefix + "missing required key " + spec.name};
    if (!matches(spec.type, *value)) {
      return Error{prefix + "expected " + type_word(spec.type) + ", got " + json_word(*value)};
    }
    decoded[spec.name] = *value;
  }
  return Args(std::move(decoded));
}

// get<double> also accepts integer JSON, so 3 reads as 3.0.
double Args::number(std::string_view name) const { return values_.at(std::string(name)).get<double>(); }

bool Args::boolean(std::string_view name) const { return values_.at(std::string(name)).get<bool>(); }

const std::string& Args::string(std::string_view name) const {
  return values_.at(std::string(name)).get_ref<const std::string&>();
}

// A null value becomes nullopt; any other stored value is the string that decode_args matched.
std::optional<std::string> Args::string_or_null(std::string_view name) const {
  const Json& value = values_.at(std::string(name));
  if (value.is_null()) return std::nullopt;
  return value.get<std::string>();
}

const Json& Args::any(std::string_view name) const { return values_.at(std::string(name)); }

}  // namespace vantelo
