/*
 * Loads the shared hash key from a file at start-up, refusing the file when its mode or content is
 * unacceptable. read_hash_key opens the path once and judges everything through that descriptor:
 * fstat supplies the mode for judge_key_file_mode, then the bytes read go to key_from_content. Any
 * refusal or system error is logged and becomes nullopt.
 */
#include "hash_key_file.hpp"

#include "../core/hash_key.hpp"
#include "log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantelo::relay {
namespace {

// Owns a descriptor and closes it on every return path; a negative value from a failed open is
// never closed.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

std::optional<std::string> refuse(const std::string& message) {
  log::error(message);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> read_hash_key(const std::string& path) {
  auto fail = [&](const char* step) {
    return refuse("cannot " + std::string(step) + " the hash key " + path + ": " + std::strerror(errno));
  };
  // Non-blocking, so that a FIFO given by mistake is refused instead of
  // holding up the start; the file is judged by what was opened.
  Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (file.get() < 0) return fail("read");
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return fail("examine");
  auto judged = judge_key_file_mode(path, info.st_mode);
  if (auto* refused = std::get_if<KeyFileRefused>(&judged)) return refuse(refused->message);
  if (auto& warning = std::get<KeyFileWarning>(judged).message; !warning.empty()) log::warn(warning);

  // One byte more than a key may hold, so an over-long file reaches key_from_content still too
  // long instead of silently cut to size.
  std::string content(max_hash_key_bytes + 1, '\0');
  std::size_t got = 0;
  while (got < content.size()) {
    ssize_t n = ::read(file.get(), content.data() + got, content.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("read");
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  content.resize(got);
  auto key = key_from_content(path, std::move(content));
  if (auto* refused = std::get_if<KeyFileRefused>(&key)) return refuse(refused->message);
  return std::get<std::string>(std::move(key));
}

}  // namespace vantelo::relay
