#pragma once
// The line protocol between vantelo and its layer helper (vantelo-layer), the
// small Wayland program that owns the surfaces an X11 program cannot have on a
// Wayland desktop: the guest's overlay, the host's pointer surface and the
// compositor's own list of outputs. One JSON object per line each way;
// docs/layer-protocol.md is the contract. Coordinates here are the
// compositor's global logical points, not yet moved to the primary display's
// origin.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json.h"
#include "core/screen_units.h"
#include "platform/input_state.h"

namespace vantelo::platform::layer {

// One output as the compositor names and places it.
struct Output {
  std::string name;
  PlainRect rect;
  double scale = 1;
  bool operator==(const Output&) const = default;
};

// Messages from the helper.
struct Ready {
  bool layer_shell = false;
};
struct Outputs {
  std::vector<Output> list;
};
struct OverlayShown {
  bool shown = false;
};
struct PointerReading {
  Point position;
  ClickCounts clicks;
  SideButtons side;
  bool operator==(const PointerReading&) const = default;
};
// The pointer over the pointer surface, or nothing once it left the surface
// or the surface went away.
struct PointerEvent {
  std::optional<PointerReading> reading;
};
struct HelperError {
  std::string message;
};
// A well-formed message of a kind this version does not know; ignored.
struct UnknownMessage {
  std::string ev;
};
// A line that is not a message at all, with the reason for the log.
struct Malformed {
  std::string reason;
};

using HelperMessage =
    std::variant<Ready, Outputs, OverlayShown, PointerEvent, HelperError, UnknownMessage, Malformed>;

// Reads one line (without its line feed). Never throws: anything that is not
// a well-formed message is Malformed, with the reason.
HelperMessage decode_helper_line(std::string_view line);

// Lines to the helper, each ending in a line feed.
std::string overlay_show_line(const std::optional<std::string>& output);
std::string overlay_hide_line();
std::string overlay_event_line(std::string_view name, const Json& payload);
std::string pointer_line(const std::optional<PlainRect>& rect);
std::string quit_line();

// Cuts a byte stream into lines. A line longer than the cap is dropped whole
// (up to its line feed) rather than kept growing: the helper is ours, but a
// runaway writer must not take the memory of the process that reads it.
class LineSplitter {
 public:
  static constexpr std::size_t kDefaultCap = 1 << 20;
  explicit LineSplitter(std::size_t cap = kDefaultCap) : cap_(cap) {}

  struct Cut {
    std::vector<std::string> lines;
    std::size_t dropped = 0;  // lines over the cap, dropped since the last feed
  };
  Cut feed(std::string_view bytes);

 private:
  std::size_t cap_;
  std::string pending_;
  bool skipping_ = false;  // inside a line already over the cap
};

}  // namespace vantelo::platform::layer
