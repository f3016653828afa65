#include "settings/settings_format.h"

#include "core/json_depth.h"

namespace vantelo {

std::string settings_text(const Json& values) {
  // Strings that came through the page bridge are valid UTF-8 already; a stray
  // invalid byte from elsewhere becomes U+FFFD rather than failing the save.
  return values.dump(2, ' ', false, Json::error_handler_t::replace);
}

Result<Json> parse_settings_text(std::string_view text) {
  if (json_nests_deeper_than(text))
    return Error{"arrays and objects nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"};
  try {
    return Json::parse(text);
  } catch (const Json::exception& error) {  // parse_error, or out_of_range for "1e999"
    // Drop the library's "[json.exception.parse_error.101] " tag; keep the
    // "parse error at line L, column C: ..." part people can act on.
    std::string_view what = error.what();
    if (auto tag_end = what.find("] "); what.starts_with('[') && tag_end != std::string_view::npos)
      what.remove_prefix(tag_end + 2);
    return Error{std::string(what)};
  }
}

}  // namespace vantelo
