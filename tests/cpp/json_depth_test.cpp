/*
 * Checks json_nests_deeper_than, which scans raw text for nesting of arrays and objects, without
 * parsing it, against kMaxJsonDepth or a given limit. Brackets inside strings and keys do not
 * count, backslash escapes are followed to find where a string ends, and sibling containers do not
 * add up. Text that is too deep is reported even when it is huge or never closed.
 */
#include "core/json_depth.h"

#include <gtest/gtest.h>

#include <string>

namespace vantelo {
namespace {

// Builds depth copies of open, then inner, then depth copies of close. For example, nested(2) is
// "[[]]", and nested(1, "{\"k\":", "}", "{}") is {"k":{}}, which is two levels deep.
std::string nested(std::size_t depth, const std::string& open = "[", const std::string& close = "]",
                   const std::string& inner = "") {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += open;
  text += inner;
  for (std::size_t i = 0; i < depth; ++i) text += close;
  return text;
}

struct DepthCase {
  const char* what;
  std::string text;
  bool too_deep;
};

TEST(JsonDepth, CountsArraysAndObjectsOutsideStringsOnly) {
  // One level past the default limit, reused below after a run of stray closers.
  const std::string over = nested(kMaxJsonDepth + 1);
  const DepthCase cases[] = {
      {"scalar", "\"text\"", false},
      {"empty", "", false},
      {"arrays at the limit", nested(kMaxJsonDepth), false},
      {"arrays one over", over, true},
      {"objects at the limit", nested(kMaxJsonDepth - 1, "{\"k\":", "}", "{}"), false},
      {"objects one over", nested(kMaxJsonDepth, "{\"k\":", "}", "{}"), true},
      {"mixed at the limit", nested(kMaxJsonDepth / 2, "[{\"k\":", "}]", "1"), false},
      {"mixed one over", "[" + nested(kMaxJsonDepth / 2, "{\"k\":[", "]}", "1") + "]", true},
      {"siblings do not add up", "[" + nested(kMaxJsonDepth - 1) + "," + nested(kMaxJsonDepth - 1) + "]", false},
      {"brackets in a string", "[\"" + std::string(2000, '[') + std::string(2000, '{') + "\"]", false},
      {"an escaped quote does not end the string", "[\"\\\"" + std::string(2000, '[') + "\"]", false},
      {"an escaped backslash does", "[\"\\\\\"," + nested(kMaxJsonDepth) + "]", true},
      {"a key holding brackets", "{\"[[[[\":" + nested(kMaxJsonDepth - 1) + "}", false},
      {"stray closers first", std::string(1000, ']') + nested(kMaxJsonDepth + 1), true},
      {"150,000 open brackets", std::string(150000, '['), true},
      {"150,000 deep and closed", nested(150000), true},
  };
  // The case description is printed on failure to name the case.
  for (const auto& c : cases) EXPECT_EQ(json_nests_deeper_than(c.text), c.too_deep) << c.what;
}

TEST(JsonDepth, TheLimitIsAParameter) {
  // "[[1]]" is exactly two levels, which is not deeper than 2. "[[[1]]]" is three levels, which
  // is.
  EXPECT_FALSE(json_nests_deeper_than("[[1]]", 2));
  EXPECT_TRUE(json_nests_deeper_than("[[[1]]]", 2));
  // With a limit of 0, even a single empty object counts as too deep.
  EXPECT_TRUE(json_nests_deeper_than("{}", 0));
}

}  // namespace
}  // namespace vantelo
