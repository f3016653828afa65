#pragma once
// A command call a page posts without waiting for its answer, as one text:
// the command's name, a line break, then its arguments as JSON. One text
// rather than two values, because the page's one-way road into the host
// carries a single string.
#include <string>
#include <string_view>

#include "core/result.h"

namespace vantelo {

struct PostedCall {
  std::string_view name;
  std::string_view args_json;
};

// The name and arguments of `text`, or an error when it has no line break
// or an empty name. The views point into `text`.
Result<PostedCall> split_posted_call(std::string_view text);

}  // namespace vantelo
