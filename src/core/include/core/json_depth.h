#pragma once
// A nesting limit for JSON that comes from outside the process. The JSON
// library copies, prints and compares values recursively, so a document
// nested deep enough overflows the stack; such text is turned away before it
// is ever parsed.
#include <cstddef>
#include <string_view>

namespace vantelo {

// Far deeper than any real settings file or command argument.
inline constexpr std::size_t kMaxJsonDepth = 512;

// Whether arrays and objects in `text` nest deeper than `limit` levels.
// Brackets inside strings do not count. Never recursive, so any text is safe;
// text that is not JSON gets an answer too and is left for the parser to refuse.
bool json_nests_deeper_than(std::string_view text, std::size_t limit = kMaxJsonDepth);

}  // namespace vantelo
