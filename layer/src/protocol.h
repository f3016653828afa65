#pragma once
// The line protocol between vantelo and this helper: one JSON object per
// line. Commands come in on stdin, reports go out on stdout. Pure logic, so
// that every line the main process may send is checked without a compositor.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace vantelo::layer {

// A rectangle in global logical points, the compositor's layout.
struct Rect {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
};

struct OverlayCommand {
  bool show = false;
  std::string output;  // empty: the first output
};

// One of the overlay's events, with its payload as the main process sent it
// (null when it sent none).
struct EventCommand {
  std::string name;
  Json payload;
};

struct PointerCommand {
  std::optional<Rect> rect;  // none: hide the pointer surface
};

struct QuitCommand {};

// A well-formed line whose op this helper does not know: a newer main
// process may send it, so it is ignored without an error.
struct UnknownCommand {
  std::string op;
};

// A blank line carries nothing.
struct BlankLine {};

using Command = std::variant<OverlayCommand, EventCommand, PointerCommand, QuitCommand, UnknownCommand, BlankLine>;

// The events the overlay draws; any other name is refused.
bool is_overlay_event(std::string_view name);

// Never throws; any text gets a command or an error for the `error` report.
Result<Command> parse_command(std::string_view line);

struct OutputInfo {
  std::string name;
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
  double scale = 1;

  bool operator==(const OutputInfo&) const = default;
};

// Where the pointer is over the pointer surface, in global logical points,
// with the press counts since the helper started and the side buttons held.
struct PointerReport {
  double x = 0;
  double y = 0;
  long long left = 0;
  long long right = 0;
  bool b4 = false;
  bool b5 = false;

  bool operator==(const PointerReport&) const = default;
};

// Each report is one line without its newline.
std::string encode_ready(bool layer_shell);
std::string encode_outputs(const std::vector<OutputInfo>& outputs);
std::string encode_overlay(bool shown);
std::string encode_pointer(const PointerReport& report);
std::string encode_pointer_gone();
std::string encode_error(std::string_view message);

}  // namespace vantelo::layer
