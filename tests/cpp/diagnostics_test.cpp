/*
 * Checks the diagnostics text. log_tail keeps the last 200 lines of a log, split at line feeds.
 * diagnostics_report puts a build header above that tail. newest_log_text reads the most recently
 * modified regular file in a folder, but only if it is UTF-8. diagnostics() joins these up, using
 * the log folder under XDG_STATE_HOME.
 */
#include "log/diagnostics.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "build_version.h"
#include "test_support.h"

namespace vantelo {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

// Builds "line i" for each i from `from` to `to`, both included, each followed by `ending`.
std::string numbered_lines(int from, int to, const char* ending = "\n") {
  std::string text;
  for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + ending;
  return text;
}

TEST(DiagnosticsTail, KeepsTheLast200Lines) {
  EXPECT_EQ(log_tail(numbered_lines(1, 350)), numbered_lines(151, 349) + "line 350");
  EXPECT_EQ(log_tail(numbered_lines(1, 12)), numbered_lines(1, 11) + "line 12");
  EXPECT_EQ(log_tail(numbered_lines(1, 200)), numbered_lines(1, 199) + "line 200");
  EXPECT_EQ(log_tail(numbered_lines(1, 201)), numbered_lines(2, 200) + "line 201");
}

TEST(DiagnosticsTail, SplitsAtLineFeedsDroppingOneCarriageReturn) {
  // Only one carriage return before a line feed is dropped, so "a\r\r\n" keeps "a\r". A lone CR
  // does not split a line, inner empty lines survive, and a final line feed adds no empty line.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"\n", ""},
      {"a", "a"},
      {"a\nb", "a\nb"},
      {"a\r\nb\r\n", "a\nb"},
      {"a\r\r\n", "a\r"},
      {"a\n\nb\n", "a\n\nb"},
      {"a\rb\n", "a\rb"},
  };
  for (const auto& [text, tail] : cases) EXPECT_EQ(log_tail(text), tail) << text;
  EXPECT_EQ(log_tail(numbered_lines(1, 300, "\r\n")), numbered_lines(101, 299) + "line 300");
}

TEST(DiagnosticsReport, BuildHeaderThenTheTail) {
  Json build{{"version", "0.8.0"}, {"commit", "abcdef0+"}, {"built", "1760000000"}, {"os", "linux"}};
  EXPECT_EQ(diagnostics_report(build, "a\nb"),
            "Vantelo v0.8.0 \xC2\xB7 abcdef0+ \xC2\xB7 built 1760000000 \xC2\xB7 linux\n\n--- log tail ---\na\nb");
  // A "built" value that is not a string, and a missing "os", are each shown as "?".
  build["built"] = 1760000000;
  build.erase("os");
  EXPECT_EQ(diagnostics_report(build, ""),
            "Vantelo v0.8.0 \xC2\xB7 abcdef0+ \xC2\xB7 built ? \xC2\xB7 ?\n\n--- log tail ---\n");
}

class DiagnosticsFolder : public ::testing::Test {
 protected:
  fs::path folder() const { return temp_.path() / "logs"; }
  // Backdates the file's modification time by age_seconds, so each test decides which file is
  // newest.
  void put(const char* name, const std::string& text, long age_seconds) {
    fs::create_directories(folder());
    write_file(folder() / name, text);
    fs::last_write_time(folder() / name, fs::file_time_type::clock::now() - std::chrono::seconds(age_seconds));
  }
  testing::TempFolder temp_;
};

TEST_F(DiagnosticsFolder, ReadsTheNewestRegularFile) {
  put("vantelo.log", "newest\n", 10);
  put("old.log", "older\n", 1000);
  // The subfolder is created last, so it is the newest entry, yet it is skipped because it is not
  // a regular file.
  fs::create_directories(folder() / "a-newer-folder");
  EXPECT_EQ(newest_log_text(folder()), "newest\n");
}

TEST_F(DiagnosticsFolder, NoReadableFileMeansNone) {
  EXPECT_EQ(newest_log_text(folder()), std::nullopt) << "missing folder";
  fs::create_directories(folder() / "only-a-folder");
  EXPECT_EQ(newest_log_text(folder()), std::nullopt) << "no regular file";
  // The byte 0xE9 standing alone is not valid UTF-8, so the file is treated as unreadable.
  put("vantelo.log", "caf\xE9\n", 0);
  EXPECT_EQ(newest_log_text(folder()), std::nullopt) << "not UTF-8";
}

TEST_F(DiagnosticsFolder, TheReportUsesTheLogFolderOfTheEnvironment) {
  testing::ScopedEnv state{"XDG_STATE_HOME", (temp_.path() / "state").string()};
  // With no log file yet, the header still shows the declared version, and a placeholder stands in
  // for the tail.
  const std::string no_file = diagnostics();
  EXPECT_TRUE(no_file.starts_with("Vantelo v" + testing::build_version() + " \xC2\xB7 ")) << no_file;
  EXPECT_TRUE(no_file.ends_with(" \xC2\xB7 linux\n\n--- log tail ---\n(no log file found)")) << no_file;

  // The log folder is the application's own folder inside XDG_STATE_HOME.
  const fs::path log_folder = temp_.path() / "state" / "com.quorbel.vantelo";
  fs::create_directories(log_folder);
  write_file(log_folder / "vantelo.log", numbered_lines(1, 350));
  EXPECT_TRUE(diagnostics().ends_with("--- log tail ---\n" + numbered_lines(151, 349) + "line 350"));
  // An empty log gives an empty tail, not the placeholder.
  write_file(log_folder / "vantelo.log", "");
  EXPECT_TRUE(diagnostics().ends_with("--- log tail ---\n"));
}

}  // namespace
}  // namespace vantelo
