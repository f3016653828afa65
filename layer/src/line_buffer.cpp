/*
 * Splits bytes at newlines, carrying an unfinished line across calls in pending_. skipping_ marks
 * a line already over max_line_ whose bytes are discarded until its newline. For example, with max
 * 4, feeding "abcdef\nxy" drops one line and keeps "xy" for finish.
 */
#include "line_buffer.h"

namespace vantelo::layer {

LineChunk LineBuffer::feed(std::string_view bytes) {
  LineChunk out;
  while (!bytes.empty()) {
    const auto newline = bytes.find('\n');
    const auto piece = bytes.substr(0, newline);
    if (!skipping_) {
      // The limit counts bytes without the newline, so a line of exactly max_line_ bytes passes.
      if (pending_.size() + piece.size() > max_line_) {
        pending_.clear();
        skipping_ = true;
        ++out.dropped;
      } else {
        pending_.append(piece);
      }
    }
    if (newline == std::string_view::npos) break;
    if (!skipping_) out.lines.push_back(std::move(pending_));
    pending_.clear();
    skipping_ = false;
    bytes.remove_prefix(newline + 1);
  }
  return out;
}

LineChunk LineBuffer::finish() {
  LineChunk out;
  if (!skipping_ && !pending_.empty()) out.lines.push_back(std::move(pending_));
  pending_.clear();
  skipping_ = false;
  return out;
}

}  // namespace vantelo::layer
