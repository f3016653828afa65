/*
 * Frames and unframes i3-ipc messages for sway and flattens a layout tree into the application
 * windows it holds. A frame is the magic, then a payload length and a message type, both 32-bit in
 * host byte order, then the payload. FrameReader takes whole frames off the front of its buffer
 * and, after one bad header, refuses every later call. views lists tiled windows before floating
 * ones, and stack_of turns them into the stack that window_at searches from its end.
 */
#include "platform/sway_ipc.h"

#include <cstring>

namespace vantelo::platform::sway {
namespace {

constexpr std::string_view kMagic = "i3-ipc";
// The header is the six magic bytes plus two 32-bit fields: 14 bytes.
constexpr std::size_t kHeader = kMagic.size() + 2 * sizeof(std::uint32_t);

std::uint32_t read_u32(const char* bytes) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// A missing or non-numeric coordinate counts as 0.
double number_or_zero(const Json& node, const char* key) {
  auto it = node.find(key);
  return it != node.end() && it->is_number() ? it->get<double>() : 0.0;
}

std::optional<View> view_of(const Json& node) {
  // Application windows are the containers with a process behind them.
  auto pid = node.find("pid");
  auto id = node.find("id");
  // id must be an unsigned integer and pid an integer. name and rect are optional and keep View's
  // defaults when absent.
  if (pid == node.end() || !pid->is_number_integer() || id == node.end() || !id->is_number_unsigned()) {
    return std::nullopt;
  }
  View view;
  view.id = id->get<std::uint64_t>();
  view.pid = pid->get<std::int64_t>();
  if (auto name = node.find("name"); name != node.end() && name->is_string()) view.name = name->get<std::string>();
  if (auto rect = node.find("rect"); rect != node.end() && rect->is_object()) {
    view.rect = {number_or_zero(*rect, "x"), number_or_zero(*rect, "y"), number_or_zero(*rect, "width"),
                 number_or_zero(*rect, "height")};
  }
  auto visible = node.find("visible");
  // visible counts only when it is a JSON true.
  view.visible = visible != node.end() && visible->is_boolean() && visible->get<bool>();
  return view;
}

void collect(const Json& node, std::vector<View>& tiled, std::vector<View>& floating, bool in_floating, int depth) {
  // The tree is outputs, workspaces and nested containers; nothing real is
  // this deep, and a hostile reply must not exhaust the stack.
  if (!node.is_object() || depth > 64) return;
  if (auto view = view_of(node)) (in_floating ? floating : tiled).push_back(std::move(*view));
  for (const char* key : {"nodes", "floating_nodes"}) {
    auto children = node.find(key);
    if (children == node.end() || !children->is_array()) continue;
    // Once inside floating_nodes, every descendant counts as floating, even one under nested
    // nodes.
    const bool floating_children = in_floating || std::strcmp(key, "floating_nodes") == 0;
    for (const Json& child : *children) collect(child, tiled, floating, floating_children, depth + 1);
  }
}

}  // namespace

std::string encode(MessageType type, std::string_view payload) {
  std::string frame(kMagic);
  const auto length = static_cast<std::uint32_t>(payload.size());
  const auto code = static_cast<std::uint32_t>(type);
  frame.append(reinterpret_cast<const char*>(&length), sizeof length);
  frame.append(reinterpret_cast<const char*>(&code), sizeof code);
  frame.append(payload);
  return frame;
}

Result<std::optional<Frame>> FrameReader::next() {
  if (broken_) return Error{"sway ipc: the stream is out of step"};
  // Fewer than 14 bytes means waiting for more: no frame, and no error.
  if (buffer_.size() < kHeader) return std::optional<Frame>{};
  if (std::string_view(buffer_).substr(0, kMagic.size()) != kMagic) {
    broken_ = true;
    return Error{"sway ipc: a reply without the i3-ipc magic"};
  }
  const std::uint32_t length = read_u32(buffer_.data() + kMagic.size());
  // Checked before waiting for the payload, so an oversized length is refused at once instead of
  // being waited for.
  if (length > kMaxPayload) {
    broken_ = true;
    return Error{"sway ipc: a reply of " + std::to_string(length) + " bytes is too large"};
  }
  // Example: a header declaring 100 bytes with only 50 buffered returns no frame and leaves the
  // buffer as it is.
  if (buffer_.size() < kHeader + length) return std::optional<Frame>{};
  Frame frame{read_u32(buffer_.data() + kMagic.size() + sizeof(std::uint32_t)), buffer_.substr(kHeader, length)};
  // Drops exactly this frame. Bytes of the next frame stay for the following call.
  buffer_.erase(0, kHeader + length);
  return std::optional<Frame>{std::move(frame)};
}

std::vector<View> views(const Json& tree) {
  std::vector<View> tiled;
  std::vector<View> floating;
  collect(tree, tiled, floating, false, 0);
  // Floating windows go last, so a search from the end of the stack meets them before tiled ones.
  tiled.insert(tiled.end(), floating.begin(), floating.end());
  return tiled;
}

std::vector<StackedWindow> stack_of(const std::vector<View>& views, std::int64_t own_pid) {
  std::vector<StackedWindow> stack;
  stack.reserve(views.size());
  // The host's own windows and invisible ones stay in the stack, but they cannot be picked.
  for (const View& view : views) stack.push_back({view.id, view.rect, view.visible && view.pid != own_pid});
  return stack;
}

}  // namespace vantelo::platform::sway
