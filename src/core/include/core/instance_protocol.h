#pragma once
// The wire of the single-instance socket, without the socket: one request
// line from a later start (or a `vantelo --arm`) to the running instance, one
// answer line back. Versioned, so that an old instance refuses a request it
// does not know instead of misreading it:
//   request  "VANTELO/1 {verb}\n"   verb: raise, arm, pulse or escape
//   answer   "VANTELO/1 ok\n", or "VANTELO/1 refused: {why}\n"
// A line that is not a request of this protocol at all is dropped unanswered.
#include <optional>
#include <string>
#include <string_view>

namespace vantelo {

enum class InstanceVerb { raise, arm, pulse, escape };

std::string_view verb_name(InstanceVerb verb);
std::optional<InstanceVerb> verb_named(std::string_view name);

// The request line for `verb`, newline included.
std::string instance_request(InstanceVerb verb);

// The longest line either end reads; anything longer is not one of ours.
inline constexpr std::size_t kInstanceLineMax = 64;
inline constexpr std::string_view kInstanceOk = "VANTELO/1 ok\n";

// What the running instance makes of one received line (newline included).
struct InstanceRequest {
  enum class Kind { act, refuse, drop };
  Kind kind = Kind::drop;
  InstanceVerb verb = InstanceVerb::raise;  // for act
  std::string answer;                       // for refuse: the whole answer line
};
InstanceRequest read_instance_request(std::string_view line);

// The refusal line for `why`.
std::string instance_refusal(std::string_view why);

// What the asking side makes of the answer: nothing when it is ok, else the
// reason for people.
std::optional<std::string> instance_answer_error(std::string_view answer);

}  // namespace vantelo
