/*
 * Tests SizeLimitedFile and its needs_fresh_file rule: a log file capped at 40000 bytes unless the
 * constructor is given another limit. open_at_startup must run before append. It deletes a file at
 * or over the cap and keeps a smaller one, and size() reports the bytes held. append starts a
 * fresh file when a line would carry a non-empty file past the cap, and a failure there loses only
 * that record.
 */
#include <gtest/gtest.h>

#include "log/size_limited_file.h"
#include "test_support.h"

namespace vantelo::logging {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

class LogFileSink : public ::testing::Test {
 protected:
  fs::path file() const { return temp_.path() / "vantelo.log"; }
  testing::TempFolder temp_;
};

TEST(LogFileSizeRule, StartsAfreshOnlyWhenANonEmptyFileWouldPassTheLimit) {
  // 39990 + 20 = 40010, past 40000, so the file starts afresh.
  EXPECT_TRUE(needs_fresh_file(39990, 20, 40000));
  EXPECT_FALSE(needs_fresh_file(39980, 20, 40000));  // exactly at the limit fits
  EXPECT_FALSE(needs_fresh_file(0, 100000, 40000));  // an empty file takes any line
  // 1 + 40000 = 40001 passes the limit, and the file is not empty, so it starts afresh.
  EXPECT_TRUE(needs_fresh_file(1, 40000, 40000));
}

TEST_F(LogFileSink, ALineThatWouldPassTheLimitStartsAFreshFile) {
  write_file(file(), std::string(39990, 'a'));
  SizeLimitedFile log(file());
  ASSERT_TRUE(log.open_at_startup().ok());
  EXPECT_EQ(log.size(), 39990u);
  const std::string record = "[x][y][z][INFO] 1234\n";
  ASSERT_EQ(record.size(), 21u);
  // Dropping the first byte leaves 20. 39990 + 20 passes the limit, so the file and size() hold
  // only this line.
  log.append(record.substr(1));  // 20 bytes, line feed included
  EXPECT_EQ(read_file(file()), record.substr(1));
  EXPECT_EQ(log.size(), 20u);
}

TEST_F(LogFileSink, ALineThatReachesTheLimitExactlyIsAppended) {
  write_file(file(), std::string(39980, 'a'));
  SizeLimitedFile log(file());
  ASSERT_TRUE(log.open_at_startup().ok());
  // 39980 + 20 = 40000 exactly, which fits. The next 2 bytes would make 40002, so "c\n" begins a
  // fresh file.
  log.append(std::string(19, 'b') + "\n");
  EXPECT_EQ(fs::file_size(file()), 40000u);
  log.append("c\n");
  EXPECT_EQ(read_file(file()), "c\n");
}

TEST_F(LogFileSink, AtStartupAFileAtOrOverTheLimitIsDeleted) {
  // Pairs of sizes before and after startup: 39999 is kept, while 40000 and more are emptied to 0
  // bytes. Each pass rewrites the file first.
  const std::pair<size_t, size_t> cases[] = {{0, 0}, {39999, 39999}, {40000, 0}, {123456, 0}};
  for (const auto& [before, after] : cases) {
    write_file(file(), std::string(before, 'a'));
    SizeLimitedFile log(file());
    ASSERT_TRUE(log.open_at_startup().ok());
    EXPECT_EQ(fs::file_size(file()), after) << before;
    EXPECT_EQ(log.size(), after) << before;
  }
}

TEST_F(LogFileSink, MissingFileIsCreatedAndAppendedTo) {
  SizeLimitedFile log(file());
  ASSERT_TRUE(log.open_at_startup().ok());
  log.append("one\n");
  log.append("two\n");
  EXPECT_EQ(read_file(file()), "one\ntwo\n");
}

TEST_F(LogFileSink, ALineLongerThanTheLimitIsWrittenWholeIntoAFreshFile) {
  SizeLimitedFile log(file());
  ASSERT_TRUE(log.open_at_startup().ok());
  log.append("before\n");
  const std::string huge = std::string(100000, 'h') + "\n";
  // Written whole even though it alone passes the limit. The next append then finds a non-empty
  // file over the limit and starts afresh again.
  log.append(huge);
  EXPECT_EQ(read_file(file()), huge);
  log.append("after\n");
  EXPECT_EQ(read_file(file()), "after\n");
}

TEST_F(LogFileSink, AFileThatCannotBeReopenedLosesTheRecordAndLoggingGoesOn) {
  const fs::path folder = temp_.path() / "logs";
  fs::create_directories(folder);
  // A limit of 10 bytes: "12345678\n" is 9, so the next line must start a fresh file. With the
  // folder removed, it has nowhere to start one.
  SizeLimitedFile log(folder / "vantelo.log", 10);
  ASSERT_TRUE(log.open_at_startup().ok());
  log.append("12345678\n");
  fs::remove_all(folder);
  log.append("lost, no folder to start afresh in\n");
  fs::create_directories(folder);
  // 9 + 5 passes 10 too, so "back" starts a fresh file in the recreated folder.
  log.append("back\n");
  EXPECT_EQ(read_file(folder / "vantelo.log"), "back\n");
}

TEST_F(LogFileSink, OpeningFailsWithTheSystemsText) {
  SizeLimitedFile log(temp_.path() / "missing" / "vantelo.log");
  auto opened = log.open_at_startup();
  ASSERT_FALSE(opened.ok());
  // The error is the system's text for the missing parent folder alone, without the path.
  EXPECT_EQ(opened.error(), "No such file or directory");
}

}  // namespace
}  // namespace vantelo::logging
