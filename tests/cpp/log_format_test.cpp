/*
 * Tests format_log_line and level_name. A line is the UTC date, the time, the target and the
 * upper-case level, each in brackets, then a space, the message copied as given, and a newline.
 */
#include <gtest/gtest.h>

#include "log/line_format.h"

namespace vantelo::logging {
namespace {

using namespace std::chrono;

sys_seconds utc(int y, unsigned mo, unsigned d, int h, int mi, int s) {
  // Builds a time from calendar fields. For example, utc(2025, 3, 2, 14, 3, 9) is 14:03:09 on 2
  // March 2025 UTC.
  return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s};
}

struct LineCase {
  system_clock::time_point when;
  Level level;
  const char* target;
  const char* message;
  const char* line;
};

TEST(LogFormat, BracketedUtcDateTimeTargetAndLevelThenTheMessage) {
  // 999 ms past :09 still prints :09, so the time is cut to whole seconds, not rounded. An empty
  // message keeps its trailing space, and newlines, braces and %s pass through untouched.
  const LineCase cases[] = {
      {utc(2025, 3, 2, 14, 3, 9), Level::warn, "vantelo_lib", "ui: x",
       "[2025-03-02][14:03:09][vantelo_lib][WARN] ui: x\n"},
      {utc(2025, 3, 2, 14, 3, 9) + milliseconds(999), Level::error, "vantelo_lib", "late in the second",
       "[2025-03-02][14:03:09][vantelo_lib][ERROR] late in the second\n"},
      {utc(1999, 12, 31, 0, 0, 0), Level::info, "vantelo_lib::platform::linux", "",
       "[1999-12-31][00:00:00][vantelo_lib::platform::linux][INFO] \n"},
      {utc(2031, 1, 9, 23, 59, 59), Level::info, "shell", "two\nlines {} %s",
       "[2031-01-09][23:59:59][shell][INFO] two\nlines {} %s\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_log_line(c.level, c.target, c.message, c.when), c.line);
}

TEST(LogFormat, LevelNamesAreUpperCase) {
  EXPECT_EQ(level_name(Level::error), "ERROR");
  EXPECT_EQ(level_name(Level::warn), "WARN");
  EXPECT_EQ(level_name(Level::info), "INFO");
}

}  // namespace
}  // namespace vantelo::logging
