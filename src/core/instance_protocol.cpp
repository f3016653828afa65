/*
 * Builds and reads the one-line texts exchanged with a running instance. A request is "VANTELO/1 "
 * plus a verb name and a newline, and a refusal is "VANTELO/1 refused: why" and a newline.
 * read_instance_request sorts a received line into an empty request, an act with its verb, or a
 * refusal carrying the reply to send back. instance_answer_error turns the reply the asking side
 * receives into a message, or nothing on success. verb_name and verb_named both read the one
 * kVerbs table, so each verb's text is written once.
 */
#include "core/instance_protocol.h"

#include <array>
#include <utility>

namespace vantelo {
namespace {

constexpr std::string_view kPrefix = "VANTELO/1 ";
constexpr std::string_view kRefused = "VANTELO/1 refused";

constexpr std::array<std::pair<InstanceVerb, std::string_view>, 4> kVerbs{{
    {InstanceVerb::raise, "raise"},
    {InstanceVerb::arm, "arm"},
    {InstanceVerb::pulse, "pulse"},
    {InstanceVerb::escape, "escape"},
}};

// Printable ASCII only: the text goes back to the peer and into a message.
bool printable(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c > 0x7e) return false;
  return true;
}

}  // namespace

// A value outside the table falls back on "raise".
std::string_view verb_name(InstanceVerb verb) {
  for (const auto& [known, name] : kVerbs)
    if (known == verb) return name;
  return "raise";
}

std::optional<InstanceVerb> verb_named(std::string_view name) {
  for (const auto& [verb, known] : kVerbs)
    if (known == name) return verb;
  return std::nullopt;
}

std::string instance_request(InstanceVerb verb) { return std::string(kPrefix) + std::string(verb_name(verb)) + "\n"; }

std::string instance_refusal(std::string_view why) { return std::string(kRefused) + ": " + std::string(why) + "\n"; }

InstanceRequest read_instance_request(std::string_view line) {
  // A line that is too long, has no closing newline or does not start with "VANTELO/" gets an
  // empty request and no reply text.
  if (line.size() > kInstanceLineMax || !line.ends_with('\n') || !line.starts_with("VANTELO/")) return {};
  line.remove_suffix(1);
  // The check comes after the newline is dropped, because '\n' lies below 0x20 and would fail it.
  if (!printable(line)) return {};
  // Another protocol version is named back to the peer. The version is everything before the first
  // space, so "VANTELO/2 arm\n" gets "this instance speaks VANTELO/1, not VANTELO/2".
  if (!line.starts_with(kPrefix)) {
    const std::string_view version = line.substr(0, line.find(' '));
    return {InstanceRequest::Kind::refuse,
            {},
            instance_refusal("this instance speaks VANTELO/1, not " + std::string(version))};
  }
  // The rest of the line must match a verb whole, so "arm now" is refused as an unknown request.
  const std::string_view name = line.substr(kPrefix.size());
  if (auto verb = verb_named(name)) return {InstanceRequest::Kind::act, *verb, {}};
  return {InstanceRequest::Kind::refuse, {}, instance_refusal("unknown request \"" + std::string(name) + "\"")};
}

std::optional<std::string> instance_answer_error(std::string_view answer) {
  if (answer.starts_with(kInstanceOk)) return std::nullopt;
  if (answer.starts_with(kRefused)) {
    // The reason runs from after "refused" to the first newline, minus ": ". So "VANTELO/1
    // refused: busy\n" gives "the running instance refused: busy".
    std::string_view why = answer.substr(kRefused.size());
    if (const auto end = why.find('\n'); end != std::string_view::npos) why = why.substr(0, end);
    if (why.starts_with(": ")) why.remove_prefix(2);
    // An instance older than the verb refuses without saying why.
    return "the running instance refused: " + std::string(why.empty() ? "it does not know this request" : why);
  }
  // Any other text gets this message, the empty text included.
  return "the running instance did not answer";
}

}  // namespace vantelo
