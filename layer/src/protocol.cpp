/*
 * Turns each stdin line into a Command and each report into one compact JSON line. parse_command
 * screens blank lines, nesting depth, JSON syntax and the op string, then hands the parsed object
 * to one parser per op. Every failure becomes an Error message rather than an exception. The
 * encoders build a Json object and serialise it through dump.
 */
#include "protocol.h"

#include <array>
#include <cmath>

#include "core/json.h"
#include "core/json_depth.h"

namespace vantelo::layer {
namespace {

// A layer surface cannot be larger than this on any protocol we speak.
constexpr double kMaxExtent = 65535;

// Indent -1 gives a single line with no newlines; invalid UTF-8 in a string is replaced rather
// than thrown on.
std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

Result<Command> parse_overlay(const Json& line) {
  const auto show = line.find("show");
  if (show == line.end() || !show->is_boolean()) return Error{"overlay: \"show\" must be true or false"};
  OverlayCommand command{show->get<bool>(), {}};
  // A null output counts as absent, which leaves the name empty.
  if (const auto output = line.find("output"); output != line.end() && !output->is_null()) {
    if (!output->is_string()) return Error{"overlay: \"output\" must be an output name"};
    command.output = output->get<std::string>();
  }
  return Command{std::move(command)};
}

Result<Command> parse_event(const Json& line) {
  const auto name = line.find("name");
  if (name == line.end() || !name->is_string()) return Error{"event: \"name\" must be a string"};
  const auto text = name->get<std::string>();
  if (!is_overlay_event(text)) return Error{"event: \"" + text + "\" is not an overlay event"};
  const auto payload = line.find("payload");
  // A missing payload becomes a null Json.
  return Command{EventCommand{text, payload == line.end() ? Json() : *payload}};
}

Result<double> coordinate(const Json& rect, const char* key) {
  const auto value = rect.find(key);
  if (value == rect.end() || !value->is_number())
    return Error{std::string("pointer: rect.") + key + " must be a number"};
  const double number = value->get<double>();
  // Positions may reach 16 times the largest surface extent, 1048560 points either way; NaN or
  // infinity is refused.
  if (!std::isfinite(number) || std::fabs(number) > kMaxExtent * 16)
    return Error{std::string("pointer: rect.") + key + " is out of range"};
  return number;
}

Result<Command> parse_pointer(const Json& line) {
  const auto rect = line.find("rect");
  if (rect == line.end()) return Error{"pointer: \"rect\" is missing"};
  // Null is the hide request; a missing rect is still an error.
  if (rect->is_null()) return Command{PointerCommand{}};
  if (!rect->is_object()) return Error{"pointer: \"rect\" must be an object or null"};
  Rect out;
  const std::array<std::pair<const char*, double*>, 4> fields{
      {{"x", &out.x}, {"y", &out.y}, {"w", &out.w}, {"h", &out.h}}};
  // The first bad coordinate ends parsing, checked in the order x, y, w, h.
  for (const auto& [key, target] : fields) {
    auto value = coordinate(*rect, key);
    if (!value) return Error{value.error()};
    *target = value.value();
  }
  // Sizes are checked only after every coordinate is known; a width of 0.5 is refused even though
  // it is finite.
  if (out.w < 1 || out.h < 1 || out.w > kMaxExtent || out.h > kMaxExtent)
    return Error{"pointer: the rect's size must be between 1 and 65535 points"};
  return Command{PointerCommand{out}};
}

}  // namespace

bool is_overlay_event(std::string_view name) {
  // Names are compared exactly; anything else, including an empty name, makes parse_event refuse
  // the line.
  return name == "wisp" || name == "pulse" || name == "text" || name == "clear-marks" || name == "forget-sender";
}

Result<Command> parse_command(std::string_view line) {
  // Empty, or only spaces, tabs and carriage returns.
  if (line.find_first_not_of(" \t\r") == std::string_view::npos) return Command{BlankLine{}};
  // Payloads carry what a peer sent; nesting too deep for the JSON library
  // to copy safely is refused before parsing.
  if (json_nests_deeper_than(line)) return Error{"malformed line: nested too deep"};
  // With no callback and exceptions off, bad text gives a discarded value instead of throwing.
  Json parsed = Json::parse(line, nullptr, false);
  if (parsed.is_discarded()) return Error{"malformed line: not JSON"};
  if (!parsed.is_object()) return Error{"malformed line: not a JSON object"};
  const auto op = parsed.find("op");
  if (op == parsed.end() || !op->is_string()) return Error{"malformed line: \"op\" must be a string"};
  const auto name = op->get<std::string>();
  if (name == "overlay") return parse_overlay(parsed);
  if (name == "event") return parse_event(parsed);
  if (name == "pointer") return parse_pointer(parsed);
  if (name == "quit") return Command{QuitCommand{}};
  // Op names are matched exactly, so a name differing only in case lands here too.
  return Command{UnknownCommand{name}};
}

std::string encode_ready(bool layer_shell) { return dump(Json{{"ev", "ready"}, {"layer_shell", layer_shell}}); }

std::string encode_outputs(const std::vector<OutputInfo>& outputs) {
  Json list = Json::array();
  for (const auto& output : outputs) {
    list.push_back({{"name", output.name},
                    {"x", output.x},
                    {"y", output.y},
                    {"w", output.w},
                    {"h", output.h},
                    {"scale", output.scale}});
  }
  return dump(Json{{"ev", "outputs"}, {"list", std::move(list)}});
}

std::string encode_overlay(bool shown) { return dump(Json{{"ev", "overlay"}, {"shown", shown}}); }

std::string encode_pointer(const PointerReport& report) {
  return dump(Json{{"ev", "pointer"},
                   {"x", report.x},
                   {"y", report.y},
                   {"left", report.left},
                   {"right", report.right},
                   {"b4", report.b4},
                   {"b5", report.b5}});
}

// The gone report carries null x and y and no button fields.
std::string encode_pointer_gone() { return dump(Json{{"ev", "pointer"}, {"x", nullptr}, {"y", nullptr}}); }

std::string encode_error(std::string_view message) {
  return dump(Json{{"ev", "error"}, {"message", std::string(message)}});
}

}  // namespace vantelo::layer
