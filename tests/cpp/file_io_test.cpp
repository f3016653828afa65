/*
 * Checks write_all, which keeps writing to a file descriptor until the whole text has gone out. It
 * returns a status and the number of bytes written. It stops at the first error, reporting the
 * system's text for it and the bytes that made it out before the error.
 */
#include "core/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <future>
#include <string>

#include "test_support.h"

namespace vantelo {
namespace {

using testing::read_file;

// Closes both ends of a pipe on the way out.
struct Pipe {
  // If pipe2 fails, the test fails and both ends stay -1, which the destructor skips.
  Pipe() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0); }
  ~Pipe() {
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
  }
  // Closing the writer gives the reader end-of-file, which lets the reading loop finish. Setting
  // the end to -1 stops the destructor closing it a second time.
  void close_writer() {
    ::close(fds[1]);
    fds[1] = -1;
  }
  int fds[2] = {-1, -1};
};

std::string pattern(std::size_t size) {
  std::string text(size, '\0');
  // The letters repeat every 23 bytes, so a lost or repeated chunk changes the text and the
  // comparison catches it.
  for (std::size_t i = 0; i < size; ++i) text[i] = char('a' + i % 23);
  return text;
}

TEST(WriteAll, WritesTheWholeTextToAFileAndToAPipeReadBitByBit) {
  testing::TempFolder temp;
  const auto path = temp.path() / "out";
  const std::string text = pattern(300000);
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  auto to_file = write_all(file, text);
  ::close(file);
  EXPECT_TRUE(to_file.status.ok()) << to_file.status.error();
  EXPECT_EQ(to_file.written, text.size());
  EXPECT_EQ(read_file(path), text);

  // Several times the pipe's buffer: the writer waits for the reader.
  Pipe pipe;
  // The reader drains the pipe on its own thread. Without it, write_all would block once the
  // pipe's buffer filled.
  auto received = std::async(std::launch::async, [reader = pipe.fds[0]] {
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) got.append(buffer, std::size_t(n));
    return got;
  });
  auto to_pipe = write_all(pipe.fds[1], text);
  pipe.close_writer();
  EXPECT_TRUE(to_pipe.status.ok()) << to_pipe.status.error();
  EXPECT_EQ(to_pipe.written, text.size());
  EXPECT_EQ(received.get(), text);
}

TEST(WriteAll, StopsAtTheFirstErrorWithTheSystemsTextAndCountsWhatWentOut) {
  // A pipe nobody reads takes what its buffer holds, then refuses.
  Pipe full;
  // Non-blocking mode makes a full pipe answer EAGAIN instead of waiting. Writing twice the
  // capacity shows that exactly the capacity was accepted before the error.
  ASSERT_EQ(::fcntl(full.fds[1], F_SETFL, O_NONBLOCK), 0);
  const int capacity = ::fcntl(full.fds[1], F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  auto partly = write_all(full.fds[1], pattern(std::size_t(capacity) * 2));
  EXPECT_EQ(partly.status.error(), system_error_text(EAGAIN));
  EXPECT_EQ(partly.written, std::size_t(capacity));

  Pipe pipe;
  // Writing to the read end fails on the first write, so nothing counts as written.
  auto refused = write_all(pipe.fds[0], "read end");
  EXPECT_EQ(refused.status.error(), "Bad file descriptor");
  EXPECT_EQ(refused.written, 0u);
}

}  // namespace
}  // namespace vantelo
