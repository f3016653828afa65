/*
 * Decodes the helper's JSON lines into HelperMessage values and builds the compact, line-fed JSON
 * commands sent back to it. Each decoder refuses input it cannot use with a Malformed that names
 * the field. An ev name it does not know is an UnknownMessage, not an error. LineSplitter cuts the
 * incoming bytes into lines across reads and drops any line longer than its cap.
 */
#include "platform/layer_protocol.h"

#include <cmath>
#include <limits>

#include "core/json_depth.h"

namespace vantelo::platform::layer {
namespace {

std::optional<double> finite_number(const Json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_number()) return std::nullopt;
  const double value = found->get<double>();
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

// Accepts only non-negative integers up to 2^32−1; negative, fractional and larger numbers all
// fail.
std::optional<std::uint32_t> count(const Json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_number_unsigned()) return std::nullopt;
  const auto value = found->get<std::uint64_t>();
  if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return std::uint32_t(value);
}

// A missing side button reads as up; a present one must be a boolean.
std::optional<bool> button(const Json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end()) return false;
  if (!found->is_boolean()) return std::nullopt;
  return found->get<bool>();
}

// Unlike `button`, a missing key fails here.
std::optional<bool> flag(const Json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_boolean()) return std::nullopt;
  return found->get<bool>();
}

// An output needs a name and a non-empty rectangle; a scale that is missing
// or not a positive number reads as 1.
std::optional<Output> decode_output(const Json& entry) {
  if (!entry.is_object()) return std::nullopt;
  auto name = entry.find("name");
  if (name == entry.end() || !name->is_string() || name->get<std::string>().empty()) return std::nullopt;
  auto x = finite_number(entry, "x"), y = finite_number(entry, "y");
  auto w = finite_number(entry, "w"), h = finite_number(entry, "h");
  if (!x || !y || !w || !h || *w <= 0 || *h <= 0) return std::nullopt;
  auto scale = finite_number(entry, "scale");
  return Output{name->get<std::string>(), {*x, *y, *w, *h}, scale && *scale > 0 ? *scale : 1.0};
}

// One bad entry fails the whole message; an empty array gives an empty Outputs.
HelperMessage decode_outputs(const Json& message) {
  auto list = message.find("list");
  if (list == message.end() || !list->is_array()) return Malformed{"outputs: list is not an array"};
  Outputs outputs;
  for (const Json& entry : *list) {
    auto output = decode_output(entry);
    if (!output) return Malformed{"outputs: an entry lacks a name or a non-empty rectangle"};
    outputs.list.push_back(std::move(*output));
  }
  return outputs;
}

// When x and y are both absent or null, the result is a PointerEvent with no reading. Exactly one
// null is Malformed. The press counts are required, and b4 and b5 may be left out.
HelperMessage decode_pointer(const Json& message) {
  auto x = message.find("x"), y = message.find("y");
  const bool x_null = x == message.end() || x->is_null();
  const bool y_null = y == message.end() || y->is_null();
  if (x_null && y_null) return PointerEvent{};
  auto px = finite_number(message, "x"), py = finite_number(message, "y");
  if (!px || !py) return Malformed{"pointer: x and y must both be numbers or both null"};
  auto left = count(message, "left"), right = count(message, "right");
  if (!left || !right) return Malformed{"pointer: left and right must be press counts"};
  auto b4 = button(message, "b4"), b5 = button(message, "b5");
  if (!b4 || !b5) return Malformed{"pointer: b4 and b5 must be booleans"};
  return PointerEvent{PointerReading{{*px, *py}, {*left, *right}, {*b4, *b5}}};
}

// A compact dump escapes line feeds inside strings, so each message stays one line. The replace
// handler keeps invalid UTF-8 in a payload from throwing.
std::string line_of(const Json& message) {
  return message.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

Json rect_json(const PlainRect& rect) { return Json{{"x", rect.x}, {"y", rect.y}, {"w", rect.w}, {"h", rect.h}}; }

}  // namespace

HelperMessage decode_helper_line(std::string_view line) {
  // Nesting depth is checked before parsing, so deep input is refused without being parsed.
  if (json_nests_deeper_than(line)) return Malformed{"nested too deeply"};
  Json message = Json::parse(line, nullptr, false);
  if (message.is_discarded()) return Malformed{"not JSON"};
  if (!message.is_object()) return Malformed{"not a JSON object"};
  auto ev = message.find("ev");
  if (ev == message.end() || !ev->is_string()) return Malformed{"no ev name"};
  const std::string name = ev->get<std::string>();
  if (name == "ready") {
    auto layer_shell = flag(message, "layer_shell");
    if (!layer_shell) return Malformed{"ready: layer_shell is not a boolean"};
    return Ready{*layer_shell};
  }
  if (name == "outputs") return decode_outputs(message);
  if (name == "overlay") {
    auto shown = flag(message, "shown");
    if (!shown) return Malformed{"overlay: shown is not a boolean"};
    return OverlayShown{*shown};
  }
  if (name == "pointer") return decode_pointer(message);
  if (name == "error") {
    auto text = message.find("message");
    if (text == message.end() || !text->is_string()) return Malformed{"error: message is not a string"};
    return HelperError{text->get<std::string>()};
  }
  return UnknownMessage{name};
}

std::string overlay_show_line(const std::optional<std::string>& output) {
  Json message{{"op", "overlay"}, {"show", true}};
  if (output) message["output"] = *output;
  return line_of(message);
}

std::string overlay_hide_line() { return line_of(Json{{"op", "overlay"}, {"show", false}}); }

std::string overlay_event_line(std::string_view name, const Json& payload) {
  return line_of(Json{{"op", "event"}, {"name", name}, {"payload", payload}});
}

std::string pointer_line(const std::optional<PlainRect>& rect) {
  return line_of(Json{{"op", "pointer"}, {"rect", rect ? rect_json(*rect) : Json(nullptr)}});
}

std::string quit_line() { return line_of(Json{{"op", "quit"}}); }

// An unfinished line stays in pending_ between calls. A line that grows past cap_ is counted once
// and skipped up to its line feed; a line of exactly cap_ bytes is kept. For example, with cap 4,
// "ab" and then "cdef\nxy\n" give the lines ["xy"] and 1 dropped.
LineSplitter::Cut LineSplitter::feed(std::string_view bytes) {
  Cut cut;
  while (!bytes.empty()) {
    const auto end = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, end);
    if (skipping_) {
      // Still inside an overlong line: nothing of it is kept.
    } else if (pending_.size() + piece.size() > cap_) {
      pending_.clear();
      skipping_ = true;
      ++cut.dropped;
    } else {
      pending_.append(piece);
    }
    if (end == std::string_view::npos) break;
    // After the move, pending_ is cleared so that it is surely empty for the next line.
    if (!skipping_) cut.lines.push_back(std::move(pending_));
    pending_.clear();
    skipping_ = false;
    bytes.remove_prefix(end + 1);
  }
  return cut;
}

}  // namespace vantelo::platform::layer
