#pragma once
// sway's IPC as the window tracker speaks it: the framing of messages on the
// socket named by SWAYSOCK, and the windows its GET_TREE reply describes.
// Pure logic; the socket is in platform/linux.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "platform/window_follow.h"

namespace vantelo::platform::sway {

enum class MessageType : std::uint32_t {
  subscribe = 2,
  get_tree = 4,
};

// Events carry their type with the high bit set.
inline constexpr std::uint32_t kEventBit = 0x80000000u;

// "i3-ipc", the payload's length and the type, both in the host's byte
// order, then the payload.
std::string encode(MessageType type, std::string_view payload);

struct Frame {
  std::uint32_t type = 0;
  std::string payload;
  bool is_event() const { return (type & kEventBit) != 0; }
};

// Cuts whole frames out of the bytes read from the socket, however they were
// split. A frame that does not start with the magic, or claims more than
// `kMaxPayload`, makes the stream unusable: every later call fails too.
class FrameReader {
 public:
  static constexpr std::uint32_t kMaxPayload = 64u << 20;

  void append(std::string_view bytes) { buffer_.append(bytes); }
  // The next whole frame; nothing while one is still incomplete.
  Result<std::optional<Frame>> next();

 private:
  std::string buffer_;
  bool broken_ = false;
};

// One application window in the tree.
struct View {
  std::uint64_t id = 0;
  std::string name;
  Box rect;              // in sway's layout coordinates, decorations included
  bool visible = false;  // on a workspace shown on some output
  std::int64_t pid = 0;
};

// Every window of the tree, tiled ones before floating ones, so that the list
// runs from the bottom of the stack to the top. Nodes of unexpected shape are
// skipped.
std::vector<View> views(const Json& tree);

// What the stacking rule needs of `views`: visible windows of other processes
// than `own_pid` are eligible.
std::vector<StackedWindow> stack_of(const std::vector<View>& views, std::int64_t own_pid);

}  // namespace vantelo::platform::sway
