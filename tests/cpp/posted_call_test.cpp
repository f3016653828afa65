#include "commands/posted_call.h"

#include <gtest/gtest.h>

namespace vantelo {
namespace {

TEST(PostedCall, SplitsTheNameFromItsArgumentsAtTheFirstLineBreak) {
  auto call = split_posted_call("draw\n{\"payload\":{\"m\":\"two\\nlines\",\"x\":0.5}}");
  ASSERT_TRUE(call.ok());
  EXPECT_EQ(call.value().name, "draw");
  // A line break inside the arguments (JSON escapes them, but raw ones are
  // the parser's to refuse) stays with the arguments.
  EXPECT_EQ(call.value().args_json, "{\"payload\":{\"m\":\"two\\nlines\",\"x\":0.5}}");
  auto raw = split_posted_call("text\n{\"a\":\n1}");
  ASSERT_TRUE(raw.ok());
  EXPECT_EQ(raw.value().args_json, "{\"a\":\n1}");
}

TEST(PostedCall, TextWithoutANameIsRefused) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"draw", "posted call: no line break after the command's name"},
      {"", "posted call: no line break after the command's name"},
      {"\n{}", "posted call: no command name"},
  };
  for (const auto& c : cases) {
    auto call = split_posted_call(c.text);
    ASSERT_FALSE(call.ok()) << c.text;
    EXPECT_EQ(call.error(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace vantelo
