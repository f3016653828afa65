/*
 * Checks the hash key file rules without touching disk: judge_key_file_mode is given only an
 * st_mode value, and key_from_content only the file's text, with "/etc/k" just a path echoed in
 * messages. Both return a variant in which KeyFileRefused means refusal.
 */
#include "core/hash_key.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace vantelo::relay;

// A refused result is refused. Otherwise an empty message means fine and any other means warned. A
// file that is both writable and readable by others (0666) is refused, not just warned, and any
// file that is not a regular file is refused whatever its mode bits.
TEST(HashKeyFile, RefusesFilesOthersCanWriteAndWarnsWhenTheyCanRead) {
  enum Verdict { fine, warned, refused };
  struct Case {
    unsigned mode;
    Verdict verdict;
    const char* says;
  } cases[] = {
      {S_IFREG | 0600, fine, ""},
      {S_IFREG | 0400, fine, ""},
      {S_IFREG | 0700, fine, ""},
      {S_IFREG | 0640, warned, "can be read by its group or others (mode 0640)"},
      {S_IFREG | 0604, warned, "can be read by its group or others (mode 0604)"},
      {S_IFREG | 0644, warned, "can be read by its group or others (mode 0644)"},
      {S_IFREG | 0620, refused, "can be written by its group or others (mode 0620)"},
      {S_IFREG | 0602, refused, "can be written by its group or others (mode 0602)"},
      {S_IFREG | 0666, refused, "can be written by its group or others (mode 0666)"},
      {S_IFCHR | 0666, refused, "is not a regular file"},  // /dev/zero
      {S_IFDIR | 0700, refused, "is not a regular file"},
      {S_IFIFO | 0600, refused, "is not a regular file"},
      {S_IFSOCK | 0600, refused, "is not a regular file"},
  };
  for (const auto& c : cases) {
    auto judged = judge_key_file_mode("/etc/k", c.mode);
    std::string message = std::visit([](const auto& v) { return v.message; }, judged);
    Verdict verdict = std::holds_alternative<KeyFileRefused>(judged) ? refused : message.empty() ? fine : warned;
    EXPECT_EQ(verdict, c.verdict) << std::oct << c.mode;
    if (c.verdict != fine) {
      // Checks that the message starts with the path followed by the stated reason.
      EXPECT_EQ(message.find(std::string("the hash key /etc/k ") + c.says), 0u) << message;
    }
  }
}

// Trailing CR and LF characters are dropped before the length is checked. A 15-character key is
// refused, as is empty content, and a key of exactly max_hash_key_bytes is accepted while one byte
// more is refused.
TEST(HashKeyFile, TakesTheContentWithoutItsLineEndWithinLimits) {
  struct Case {
    std::string content;
    const char* key;  // null: refused
  } cases[] = {
      {"0123456789abcdef", "0123456789abcdef"},
      {"0123456789abcdef\n", "0123456789abcdef"},
      {"0123456789abcdef\r\n\n", "0123456789abcdef"},
      {"0123456789abcde\n", nullptr},
      {"", nullptr},
      {std::string(max_hash_key_bytes, 'k'), ""},
      {std::string(max_hash_key_bytes + 1, 'k'), nullptr},  // all that is read of anything longer
  };
  for (const auto& c : cases) {
    auto key = key_from_content("/etc/k", c.content);
    if (!c.key) {
      EXPECT_TRUE(std::holds_alternative<KeyFileRefused>(key)) << c.content.substr(0, 20);
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<std::string>(key)) << std::get<KeyFileRefused>(key).message;
    // An empty expected key stands for the whole content, which is how the max_hash_key_bytes case
    // is written without repeating it.
    EXPECT_EQ(std::get<std::string>(key), *c.key ? std::string(c.key) : c.content);
  }
}
