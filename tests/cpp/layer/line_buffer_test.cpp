/*
 * Checks LineBuffer with a limit of 8 characters. feed splits chunks into complete lines and
 * carries partial text over to the next call. It drops an overlong line whole and counts it once,
 * even when the line spans several reads. finish hands back an unended last line only when that
 * line fits the limit.
 */
#include "line_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantelo::layer {
namespace {

using Lines = std::vector<std::string>;

TEST(LayerLineBuffer, JoinsLinesAcrossReadsAndDropsOversizedOnesWhole) {
  const struct {
    const char* name;
    std::vector<std::string> chunks;
    Lines lines;
    std::size_t dropped;
    Lines at_end;
  } cases[] = {
      {"one read, several lines", {"a\nbb\n\nccc\n"}, {"a", "bb", "", "ccc"}, 0, {}},
      {"a line cut across reads", {"ab", "c\nd", "e\n"}, {"abc", "de"}, 0, {}},
      {"the last line without a newline", {"a\nlast"}, {"a"}, 0, {"last"}},
      {"exactly at the limit", {"12345678\n"}, {"12345678"}, 0, {}},
      {"over the limit in one read", {"123456789\nok\n"}, {"ok"}, 1, {}},
      {"over the limit across reads, then a good line", {"12345", "6789", "abc\nok\n"}, {"ok"}, 1, {}},
      {"over the limit and never ended", {"123456789abc"}, {}, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh buffer per case, limited to 8 characters. "12345678" fits exactly, while "123456789"
    // is one over and is dropped.
    LineBuffer buffer(8);
    Lines lines;
    std::size_t dropped = 0;
    for (const auto& chunk : c.chunks) {
      // Each feed returns the lines it completed plus how many it dropped. The loop collects both
      // across all chunks before comparing, so it does not matter which read completes a line.
      auto out = buffer.feed(chunk);
      lines.insert(lines.end(), out.lines.begin(), out.lines.end());
      dropped += out.dropped;
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(dropped, c.dropped);
    EXPECT_EQ(buffer.finish().lines, c.at_end);
  }
}

}  // namespace
}  // namespace vantelo::layer
