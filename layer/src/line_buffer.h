#pragma once
// Splits what arrives on stdin into lines. A line longer than the limit is
// dropped whole, up to its newline, and reported once, so a runaway writer
// cannot make the helper hold unbounded text.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantelo::layer {

struct LineChunk {
  std::vector<std::string> lines;
  std::size_t dropped = 0;  // lines over the limit, left out of `lines`
};

class LineBuffer {
 public:
  explicit LineBuffer(std::size_t max_line) : max_line_(max_line) {}

  // The lines completed by `bytes`, in order, without their newlines.
  LineChunk feed(std::string_view bytes);
  // At end of input: the last line if it had no newline.
  LineChunk finish();

 private:
  std::size_t max_line_;
  std::string pending_;
  bool skipping_ = false;
};

}  // namespace vantelo::layer
