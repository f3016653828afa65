/*
 * Checks the shared hash key file and turns its bytes into the key. judge_key_file_mode decides
 * from st_mode whether the file may be used. key_from_content checks the length of the content and
 * strips a trailing line end. A refusal carries a message naming the path. A warning's message is
 * empty when there is nothing to report.
 */
#include "hash_key.hpp"

#include <sys/stat.h>

#include <cstdio>

namespace vantelo::relay {
namespace {

std::string octal(unsigned mode) {
  char text[8];
  // Keeps only the permission and special bits as four octal digits: a regular file with mode
  // 0100644 shows as "0644".
  std::snprintf(text, sizeof text, "%04o", mode & 07777u);
  return text;
}

}  // namespace

std::variant<KeyFileWarning, KeyFileRefused> judge_key_file_mode(std::string_view path, unsigned mode) {
  const std::string file = "the hash key " + std::string(path);
  if (!S_ISREG(mode)) return KeyFileRefused{file + " is not a regular file"};
  // The write check comes before the read check, so a file its group can both write and read is
  // refused, not merely warned about.
  if (mode & (S_IWGRP | S_IWOTH))
    return KeyFileRefused{file + " can be written by its group or others (mode " + octal(mode) +
                          "): make it writable by its owner alone (chmod go-w)"};
  if (mode & (S_IRGRP | S_IROTH))
    return KeyFileWarning{file + " can be read by its group or others (mode " + octal(mode) +
                          "); it hides room codes: chmod go-r it"};
  return KeyFileWarning{};
}

std::variant<std::string, KeyFileRefused> key_from_content(std::string_view path, std::string content) {
  const std::string file = "the hash key " + std::string(path);
  // The length is checked before line ends are stripped, so 4097 bytes are refused even when the
  // last byte is a line end.
  if (content.size() > max_hash_key_bytes)
    return KeyFileRefused{file + " is longer than " + std::to_string(max_hash_key_bytes) + " bytes: not a key file"};
  while (!content.empty() && (content.back() == '\n' || content.back() == '\r')) content.pop_back();
  if (content.size() < min_hash_key_bytes)
    return KeyFileRefused{file + " is too short: at least " + std::to_string(min_hash_key_bytes) +
                          " bytes, the same on every node"};
  return content;
}

}  // namespace vantelo::relay
