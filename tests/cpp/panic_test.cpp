/*
 * Tests the panic report: panic_details builds a "panicked at file:line:column:" heading with the
 * message on the following lines, and the installed hook turns a panic, an uncaught exception or a
 * bare std::terminate into one ERROR log record before the process aborts. Each hook test runs in
 * a child process, so only the child dies. The child sends its standard output and error to files
 * in a temporary folder, installs the hook, starts the log, logs "before" and then fails. The
 * parent reads those files back and checks that the child ended by SIGABRT.
 */
#include "log/panic.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <regex>
#include <stdexcept>
#include <thread>

#include "log/log.h"
#include "log/log_service.h"
#include "test_support.h"

namespace vantelo {
namespace {

namespace fs = std::filesystem;
using testing::lines_of;
using testing::read_file;

TEST(PanicDetails, LocationThenTheMessageOnTheNextLine) {
  auto here = std::source_location::current();
  const std::string location = "panicked at " + std::string(here.file_name()) + ":" + std::to_string(here.line()) +
                               ":" + std::to_string(here.column()) + ":";
  // With a message, the heading keeps its final colon and the message follows after one newline.
  EXPECT_EQ(panic_details("boom", here), location + "\nboom");
  // An empty message leaves the heading alone, with no trailing newline.
  EXPECT_EQ(panic_details("", here), location);
}

// The child starts the log in `folder`, sends its standard output and error to
// files there, installs the hook and runs `fail`.
class PanicHook : public ::testing::Test {
 protected:
  int run(const std::function<void()>& fail) {
    return testing::run_in_child([&] {
      int out = ::open((temp_.path() / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = ::open((temp_.path() / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out, STDOUT_FILENO);
      ::dup2(err, STDERR_FILENO);
      // Keep the test run free of core files.
      struct rlimit no_core {};
      ::setrlimit(RLIMIT_CORE, &no_core);
      install_panic_hook();
      // Exit code 2 (the log did not start) and 3 (fail returned) are both normal exits, so
      // aborted() rejects them and the assertion prints the status.
      if (!logging::start_log_service(temp_.path())) ::_exit(2);
      // This record is lines[0] of the log, so the panic record always begins at lines[1].
      logging::info("before");
      fail();
      ::_exit(3);
    });
  }
  std::vector<std::string> log_lines() const { return lines_of(read_file(temp_.path() / "vantelo.log")); }
  std::string printed() const { return read_file(temp_.path() / "stdout.txt"); }
  std::string errors() const { return read_file(temp_.path() / "stderr.txt"); }
  testing::TempFolder temp_;
};

// Only death by SIGABRT counts; any exit code, even zero, fails.
bool aborted(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT; }

TEST_F(PanicHook, APanicWithTwoLinesIsOneRecordOnThreeLines) {
  int status = run([] { panic("first line\nsecond line"); });
  ASSERT_TRUE(aborted(status)) << status;
  auto lines = log_lines();
  // "before", the heading and one line for each line of the message: the newline splits the one
  // record over two lines instead of starting a second record.
  ASSERT_EQ(lines.size(), 4u);
  // Date and time in brackets, then the logger name and level, then the heading, which must end
  // with the colon because the message is not on it.
  const std::regex head(
      R"(^\[[-0-9]+\]\[[:0-9]+\]\[vantelo_lib\]\[ERROR\] panic: panicked at .*panic_test\.cpp:\d+:\d+:$)");
  EXPECT_TRUE(std::regex_match(lines[1], head)) << lines[1];
  EXPECT_EQ(lines[2], "first line");
  EXPECT_EQ(lines[3], "second line");
  EXPECT_NE(printed().find("second line\n"), std::string::npos) << "the record reaches standard output too";
  // Nothing reaches standard error; the record appears only in the log and on standard output.
  EXPECT_EQ(errors(), "");
}

TEST_F(PanicHook, AnUncaughtExceptionIsReportedWithItsMessage) {
  int status = run([] {
    // The exception escapes a worker thread, which calls std::terminate; its what() text becomes
    // the record's message.
    std::thread worker([] { throw std::runtime_error("impossible state\nin the worker"); });
    worker.join();
  });
  ASSERT_TRUE(aborted(status)) << status;
  auto lines = log_lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[1].find("[vantelo_lib][ERROR] panic: panicked at "), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2], "impossible state");
  EXPECT_EQ(lines[3], "in the worker");
  EXPECT_EQ(errors(), "");
}

TEST_F(PanicHook, TerminateWithoutAnExceptionStillLeavesARecord) {
  int status = run([] { std::terminate(); });
  ASSERT_TRUE(aborted(status)) << status;
  auto lines = log_lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[1].find("[ERROR] panic: panicked at "), std::string::npos) << lines[1];
  // With no exception in flight, the hook supplies this fixed message as the record's only line.
  EXPECT_EQ(lines[2], "std::terminate called without an active exception");
  EXPECT_EQ(errors(), "");
}

TEST_F(PanicHook, AnEmptyMessageLeavesOnlyTheLocation) {
  int status = run([] { panic(""); });
  ASSERT_TRUE(aborted(status)) << status;
  auto lines = log_lines();
  // "before" plus the heading only.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[1].ends_with(":")) << lines[1];
}

}  // namespace
}  // namespace vantelo
