#include "stdio_channel.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vantelo::layer {
namespace {

// Far longer than any command: a text note's payload is a few hundred bytes.
constexpr std::size_t kMaxLine = 1 << 20;

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(std::size_t(written));
  }
  return true;
}

}  // namespace

StdioChannel::StdioChannel(QObject* parent)
    : QObject(parent), buffer_(kMaxLine), notifier_(STDIN_FILENO, QSocketNotifier::Read) {
  ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
  connect(&notifier_, &QSocketNotifier::activated, this, &StdioChannel::read_ready);
}

void StdioChannel::send(std::string_view text) {
  std::string framed(text);
  framed += '\n';
  // stdout is a pipe that the main process drains; a full pipe blocks us
  // briefly, which is what the main process asks for by reading slowly.
  if (!write_all(STDOUT_FILENO, framed)) close_input();
}

void StdioChannel::read_ready() {
  char chunk[16384];
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (got > 0) {
      const LineChunk lines = buffer_.feed({chunk, std::size_t(got)});
      for (std::size_t i = 0; i < lines.dropped; ++i) Q_EMIT oversized();
      for (const auto& text : lines.lines) {
        if (!open_) return;
        Q_EMIT line(text);
      }
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // End of input, or a read error: either way nothing more will come.
    for (const auto& text : buffer_.finish().lines) Q_EMIT line(text);
    close_input();
    return;
  }
}

void StdioChannel::close_input() {
  if (!open_) return;
  open_ = false;
  notifier_.setEnabled(false);
  Q_EMIT closed();
}

}  // namespace vantelo::layer
