/*
 * Tests the log service. start_log_service(folder) creates the folder and opens vantelo.log there
 * under the 40000-byte rule. From then on, info, warn and write send each record at info or above
 * to both the file and standard output, in one line format. Each test starts the service on its
 * own temporary folder. Tests that change standard output do it inside run_in_child, so the
 * redirection stays in the child process and the parent only checks the exit status and the files
 * left behind.
 */
#include "log/log_service.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <thread>

#include "log/log.h"
#include "test_support.h"

namespace vantelo::logging {
namespace {

namespace fs = std::filesystem;
using testing::lines_of;
using testing::read_file;
using testing::run_in_child;

class LogService : public ::testing::Test {
 protected:
  // The "state" folder does not exist beforehand, so startup must create the whole chain.
  fs::path folder() const { return temp_.path() / "state" / "com.quorbel.vantelo"; }
  fs::path file() const { return folder() / "vantelo.log"; }
  testing::TempFolder temp_;
};

TEST_F(LogService, RecordsAtInfoAndAboveReachTheFileInTheLineFormat) {
  ASSERT_TRUE(start_log_service(folder()).ok());
  info("started");
  // Debug and trace are below info and never reach the file.
  write(Level::debug, kTarget, "dropped");
  write(Level::trace, kTarget, "dropped");
  warn("braces {} {0} stay");
  write(Level::error, kPlatformTarget, "first\nsecond");
  auto lines = lines_of(read_file(file()));
  // Three kept records make four lines, because the error message's newline is written as it is.
  ASSERT_EQ(lines.size(), 4u) << read_file(file());
  const std::regex stamp(
      R"(^\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[vantelo_lib(::platform::linux)?\]\[[A-Z]+\] .*)");
  EXPECT_TRUE(std::regex_match(lines[0], stamp)) << lines[0];
  EXPECT_TRUE(lines[0].ends_with("[vantelo_lib][INFO] started")) << lines[0];
  EXPECT_TRUE(lines[1].ends_with("[vantelo_lib][WARN] braces {} {0} stay")) << lines[1];
  EXPECT_TRUE(lines[2].ends_with("[vantelo_lib::platform::linux][ERROR] first")) << lines[2];
  EXPECT_EQ(lines[3], "second");
}

TEST_F(LogService, TheFolderIsCreatedAndAFullFileStartsAfreshAtStartup) {
  fs::create_directories(folder());
  // 40000 bytes is exactly the limit, so startup empties the file.
  testing::write_file(file(), std::string(40000, 'x'));
  ASSERT_TRUE(start_log_service(folder()).ok());
  EXPECT_EQ(fs::file_size(file()), 0u);
  info("one");
  EXPECT_TRUE(read_file(file()).ends_with("[INFO] one\n"));
}

TEST_F(LogService, FailsWhenTheFolderCannotBeMade) {
  fs::create_directories(folder().parent_path());
  // A regular file in the folder's place makes creation fail. The error gives the path and then
  // the system's text.
  testing::write_file(folder(), "in the way");
  auto started = start_log_service(folder());
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), "cannot create " + folder().string() + ": File exists");
}

TEST_F(LogService, LinesFromManyThreadsNeverInterleave) {
  ASSERT_TRUE(start_log_service(folder()).ok());
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([t] {
      // 4 threads each write 100 lines of about 80 bytes at the same time.
      for (int i = 0; i < 100; ++i) info("thread " + std::to_string(t) + " " + std::string(40, char('a' + t)));
    });
  for (auto& writer : writers) writer.join();
  // Each line must match whole: one thread number and forty of one letter. A line mixed from two
  // writers fails to match.
  const std::regex whole(R"(^\[[-0-9]+\]\[[:0-9]+\]\[vantelo_lib\]\[INFO\] thread (\d) (a{40}|b{40}|c{40}|d{40})$)");
  // 400 lines of about 80 bytes pass the 40000-byte limit: what is left is the
  // newest part, each line whole.
  auto lines = lines_of(read_file(file()));
  ASSERT_FALSE(lines.empty());
  for (const auto& line : lines) EXPECT_TRUE(std::regex_match(line, whole)) << line;
  EXPECT_LE(fs::file_size(file()), 40000u);
}

// Before the service starts, records reach standard output only; afterwards
// both destinations get the same line.
TEST_F(LogService, StandardOutputGetsEveryRecordInTheSameFormat) {
  const fs::path out = temp_.path() / "stdout.txt";
  int status = run_in_child([&] {
    // dup2 makes descriptor 1 the file, so everything printed to standard output in the child
    // lands in out.
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, STDOUT_FILENO);
    info("early");
    // Exit code 2 marks a failed start, apart from the 0 of a run that finished.
    if (!start_log_service(folder())) ::_exit(2);
    info("later");
  });
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  auto printed = lines_of(read_file(out));
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_TRUE(printed[0].ends_with("[vantelo_lib][INFO] early")) << printed[0];
  // The file holds only the later record, byte for byte the same as the second printed line.
  EXPECT_EQ(lines_of(read_file(file())), std::vector<std::string>{printed[1]});
}

TEST_F(LogService, AClosedOrFullStandardOutputDoesNotStopTheFile) {
  // Three broken destinations: a closed descriptor, /dev/full where every write fails, and a pipe
  // whose read end is closed.
  for (const char* how : {"closed", "full", "broken pipe"}) {
    const std::string mode = how;
    int status = run_in_child([&] {
      if (mode == "closed") {
        ::close(STDOUT_FILENO);
      } else if (mode == "full") {
        ::dup2(::open("/dev/full", O_WRONLY), STDOUT_FILENO);
      } else {
        int pipe_ends[2];
        // Exit code 3 marks a pipe that could not be made, distinct from a failed start.
        if (::pipe(pipe_ends) != 0) ::_exit(3);
        ::close(pipe_ends[0]);
        ::dup2(pipe_ends[1], STDOUT_FILENO);
      }
      if (!start_log_service(folder())) ::_exit(2);
      info(std::string("one, stdout ") + how);
      info(std::string("two, stdout ") + how);
    });
    // An exit of 0 shows the failing standard output neither killed nor stopped the child.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << how << " " << status;
    auto lines = lines_of(read_file(file()));
    ASSERT_EQ(lines.size(), 2u) << how;
    EXPECT_TRUE(lines[0].ends_with(std::string("[INFO] one, stdout ") + how)) << lines[0];
    EXPECT_TRUE(lines[1].ends_with(std::string("two, stdout ") + how)) << lines[1];
    // Removing the file leaves the next mode's two lines to be counted alone.
    fs::remove(file());
  }
}

}  // namespace
}  // namespace vantelo::logging
