/*
 * Checks the protocol that a second launch uses to reach the running instance. instance_request
 * writes a versioned line for a verb. read_instance_request sorts an incoming line into act,
 * refuse (with an answer line to send back) or drop (no answer at all). instance_answer_error
 * turns the running instance's reply into a message for the asking side, or nullopt when the reply
 * is ok.
 */
#include "core/instance_protocol.h"

#include <gtest/gtest.h>

#include <string>

namespace vantelo {
namespace {

using Kind = InstanceRequest::Kind;

TEST(InstanceProtocol, EveryVerbRoundTripsThroughItsRequestLine) {
  // All four verbs are listed, and each must read back as act with the same verb, so a verb that
  // instance_request can write but the reader cannot parse fails here.
  for (InstanceVerb verb : {InstanceVerb::raise, InstanceVerb::arm, InstanceVerb::pulse, InstanceVerb::escape}) {
    const InstanceRequest read = read_instance_request(instance_request(verb));
    EXPECT_EQ(read.kind, Kind::act) << verb_name(verb);
    EXPECT_EQ(read.verb, verb) << verb_name(verb);
  }
  // The exact wire form: version tag, one space, the verb, one newline.
  EXPECT_EQ(instance_request(InstanceVerb::arm), "VANTELO/1 arm\n");
}

TEST(InstanceProtocol, TheRunningInstanceRefusesWhatItDoesNotKnowAndDropsWhatIsNotOurs) {
  struct Case {
    std::string line;
    Kind kind;
    std::string answer;
  };
  // Well-formed lines whose verb or version is unknown get a refusal, and that refusal is always
  // written in VANTELO/1 even when the request named another version. Lines not ending in a bare
  // newline, lines holding a NUL or escape byte, lines without the tag and an overlong verb of 60
  // characters are dropped silently. Verbs are matched case-sensitively, so "Arm" is refused.
  const Case cases[] = {
      {"VANTELO/1 arm\n", Kind::act, ""},
      {"VANTELO/1 fly\n", Kind::refuse, "VANTELO/1 refused: unknown request \"fly\"\n"},
      {"VANTELO/1 Arm\n", Kind::refuse, "VANTELO/1 refused: unknown request \"Arm\"\n"},
      {"VANTELO/1 arm now\n", Kind::refuse, "VANTELO/1 refused: unknown request \"arm now\"\n"},
      {"VANTELO/1 \n", Kind::refuse, "VANTELO/1 refused: unknown request \"\"\n"},
      {"VANTELO/2 raise\n", Kind::refuse, "VANTELO/1 refused: this instance speaks VANTELO/1, not VANTELO/2\n"},
      // Not a line of this protocol: no answer at all.
      {"VANTELO/1 arm", Kind::drop, ""},
      {"VANTELO/1 arm\r\n", Kind::drop, ""},
      {std::string("VANTELO/1 a\0m\n", 15), Kind::drop, ""},
      {"VANTELO/1 \x1b[2Jarm\n", Kind::drop, ""},
      {"hello\n", Kind::drop, ""},
      {"VANTELO/1 " + std::string(60, 'x') + "\n", Kind::drop, ""},
  };
  for (const auto& c : cases) {
    const InstanceRequest read = read_instance_request(c.line);
    EXPECT_EQ(read.kind, c.kind) << c.line;
    EXPECT_EQ(read.answer, c.answer) << c.line;
  }
}

TEST(InstanceProtocol, TheAskingSideTellsPeopleWhyItFailed) {
  // A refusal with a reason passes that reason on. A bare "refused" gets a stock reason. An empty
  // or cut-off reply both mean no answer was received.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"VANTELO/1 ok\n", std::nullopt},
      {"VANTELO/1 refused: still starting, try again\n", "the running instance refused: still starting, try again"},
      // An instance from before the actions existed refuses without a reason.
      {"VANTELO/1 refused\n", "the running instance refused: it does not know this request"},
      {"", "the running instance did not answer"},
      {"VANTELO/1 o", "the running instance did not answer"},
  };
  for (const auto& [answer, error] : cases) EXPECT_EQ(instance_answer_error(answer), error) << answer;
}

}  // namespace
}  // namespace vantelo
