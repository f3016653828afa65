/*
 * Checks parse_options, which turns command-line arguments into a ParsedOptions variant holding
 * Options, ShowHelp, a version request or an OptionError, and also checks help_text. The tests
 * cover the defaults, reading every setting in both the "--name value" and "--name=value" forms,
 * and the exact error message for each kind of bad input. They also cover the rule tying --redis
 * to --node and --hash-key-file, and which of help, version or an error wins when several appear.
 * parse is a local shorthand so a braced argument list can be passed straight in.
 */
#include "core/options.hpp"

#include <gtest/gtest.h>

using namespace vantelo::relay;

namespace {

ParsedOptions parse(std::initializer_list<std::string_view> args) { return parse_options(args); }

}  // namespace

TEST(Options, DefaultsListenOnLoopbackOnly) {
  // With no arguments the result is Options with a single listener and an empty certificate path.
  auto options = std::get<Options>(parse({}));
  ASSERT_EQ(options.listen.size(), 1u);
  EXPECT_EQ(options.listen[0].host, "127.0.0.1");
  EXPECT_EQ(options.listen[0].port, 8787);
  EXPECT_TRUE(options.tls_cert.empty());
}

TEST(Options, ReadsEverySetting) {
  // This call mixes the separate-value form with --listen=..., a bracketed IPv6 host, port 0 and a
  // bare flag, so one run reaches every setting.
  auto parsed = parse({"--listen",
                       "[::1]:9000",
                       "--listen=127.0.0.1:0",
                       "--threads",
                       "3",
                       "--tls-cert",
                       "c.pem",
                       "--tls-key",
                       "k.pem",
                       "--max-members",
                       "4",
                       "--max-connections",
                       "50",
                       "--max-frame",
                       "1000",
                       "--msg-rate",
                       "2.5",
                       "--msg-burst",
                       "5",
                       "--ip-rate",
                       "1000",
                       "--ip-burst",
                       "2000",
                       "--idle-timeout",
                       "7",
                       "--max-queue",
                       "4096",
                       "--trust-forwarded-for",
                       "--log-level",
                       "warn"});
  // On failure the parser's message is printed, so a wrong parse shows why it failed.
  ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << std::get<OptionError>(parsed).message;
  auto options = std::get<Options>(parsed);
  ASSERT_EQ(options.listen.size(), 2u);
  // Brackets are stripped from the IPv6 host, and each --listen adds a listener in the order
  // given.
  EXPECT_EQ(options.listen[0].host, "::1");
  EXPECT_EQ(options.listen[0].port, 9000);
  EXPECT_EQ(options.listen[1].port, 0);
  EXPECT_EQ(options.threads, 3u);
  EXPECT_EQ(options.tls_cert, "c.pem");
  EXPECT_EQ(options.max_members, 4u);
  EXPECT_EQ(options.max_connections, 50u);
  EXPECT_EQ(options.max_frame, 1000u);
  // An exact comparison works here because 2.5 is exactly representable as a double.
  EXPECT_EQ(options.msg_rate, 2.5);
  EXPECT_EQ(options.msg_burst, 5);
  EXPECT_EQ(options.ip_rate, 1000);
  EXPECT_EQ(options.ip_burst, 2000);
  EXPECT_EQ(options.idle_timeout, std::chrono::seconds(7));
  EXPECT_EQ(options.max_queue, 4096u);
  EXPECT_TRUE(options.trust_forwarded_for);
  EXPECT_EQ(options.log_level, LogLevel::warn);
}

TEST(Options, ExplainsWhatIsWrong) {
  struct Case {
    std::initializer_list<std::string_view> args;
    const char* message;
  } cases[] = {
      {{"--listen", "8787"}, "--listen: expected HOST:PORT or [IPV6]:PORT, got \"8787\""},
      {{"--listen", "::1:8787"}, "--listen: expected HOST:PORT or [IPV6]:PORT, got \"::1:8787\""},
      {{"--listen", "127.0.0.1:70000"}, "--listen: expected HOST:PORT or [IPV6]:PORT, got \"127.0.0.1:70000\""},
      {{"--threads", "0"}, "--threads: expected a positive whole number, got \"0\""},
      {{"--msg-rate", "fast"}, "--msg-rate: expected a positive number, got \"fast\""},
      {{"--log-level", "debug"}, "--log-level: expected info, warn or error, got \"debug\""},
      {{"--max-members"}, "--max-members: missing value (see --help)"},
      {{"--bogus"}, "unknown option \"--bogus\" (see --help)"},
      {{"--tls-cert", "c.pem"}, "--tls-cert and --tls-key must be given together"},
  };
  for (const auto& c : cases) {
    // Each case must end in an OptionError whose message matches word for word, so rewording a
    // message breaks these tests. An unbracketed IPv6 address with a port is refused, as is a port
    // above 65535, and a lone --tls-cert is refused because the two TLS files go together.
    auto parsed = parse_options(c.args);
    ASSERT_TRUE(std::holds_alternative<OptionError>(parsed)) << c.message;
    EXPECT_EQ(std::get<OptionError>(parsed).message, c.message);
  }
}

// Shared rooms need all three settings: a node without the shared key
// would name rooms differently from the others, and there is no default key.
TEST(Options, SharedRoomsNeedANodeNameAndTheSharedKey) {
  // All three settings together parse cleanly, and --redis splits into host and port.
  auto ok = parse({"--redis", "redis.internal:6379", "--node", "relay-2.eu", "--hash-key-file", "/etc/key"});
  ASSERT_TRUE(std::holds_alternative<Options>(ok)) << std::get<OptionError>(ok).message;
  auto options = std::get<Options>(ok);
  ASSERT_TRUE(options.redis);
  EXPECT_EQ(options.redis->host, "redis.internal");
  EXPECT_EQ(options.redis->port, 6379);
  EXPECT_EQ(options.node, "relay-2.eu");
  EXPECT_EQ(options.hash_key_file, "/etc/key");
  // Without --redis the optional field stays empty.
  EXPECT_FALSE(std::get<Options>(parse({})).redis);

  // The same message is expected whichever of --node and --hash-key-file is missing.
  const std::string needs =
      "--redis needs --node NAME and --hash-key-file FILE: the nodes hide room codes in Redis under a key they "
      "share, and there is no default key";
  struct Case {
    std::initializer_list<std::string_view> args;
    std::string message;
  } cases[] = {
      {{"--redis", "127.0.0.1:6379"}, needs},
      {{"--redis", "127.0.0.1:6379", "--node", "a"}, needs},
      {{"--redis", "127.0.0.1:6379", "--hash-key-file", "k"}, needs},
      {{"--node", "a", "--hash-key-file", "k"}, "--node and --hash-key-file only apply with --redis"},
      {{"--redis", "6379"}, "--redis: expected HOST:PORT, got \"6379\""},
      {{"--redis", "127.0.0.1:0"}, "--redis: expected HOST:PORT, got \"127.0.0.1:0\""},
      {{"--node", "a b"}, "--node: expected 1 to 64 of A-Z a-z 0-9 . _ -, got \"a b\""},
      {{"--node="}, "--node: expected 1 to 64 of A-Z a-z 0-9 . _ -, got \"\""},
  };
  for (const auto& c : cases) {
    auto parsed = parse_options(c.args);
    ASSERT_TRUE(std::holds_alternative<OptionError>(parsed)) << c.message;
    EXPECT_EQ(std::get<OptionError>(parsed).message, c.message);
  }
}

TEST(Options, HelpListsEveryOption) {
  // --help after an otherwise valid option still yields ShowHelp rather than Options.
  EXPECT_TRUE(std::holds_alternative<ShowHelp>(parse({"--listen", "127.0.0.1:1", "--help"})));
  auto help = help_text();
  // The test only checks that each name appears somewhere in the help text, so it passes only
  // while help_text mentions every option in this list.
  for (const char* name : {"--listen",        "--threads",
                           "--tls-cert",      "--tls-key",
                           "--max-members",   "--max-connections",
                           "--max-frame",     "--msg-rate",
                           "--msg-burst",     "--ip-rate",
                           "--ip-burst",      "--idle-timeout",
                           "--max-queue",     "--trust-forwarded-for",
                           "--redis",         "--node",
                           "--hash-key-file", "--log-level",
                           "--version",       "--help"})
    EXPECT_NE(help.find(name), std::string::npos) << name;
}

// Every option that takes a value, given one it cannot use, inline or as the
// next argument: the message names the option without the "=value".
TEST(Options, EveryValuedOptionRefusesABadValueByName) {
  struct Case {
    std::initializer_list<std::string_view> args;
    const char* message;
  } cases[] = {
      {{"--listen="}, "--listen: expected HOST:PORT or [IPV6]:PORT, got \"\""},
      {{"--threads=-1"}, "--threads: expected a positive whole number, got \"-1\""},
      {{"--max-members", "1.5"}, "--max-members: expected a positive whole number, got \"1.5\""},
      {{"--max-connections=0"}, "--max-connections: expected a positive whole number, got \"0\""},
      {{"--max-frame", " 1"}, "--max-frame: expected a positive whole number, got \" 1\""},
      {{"--max-queue=18446744073709551616"},
       "--max-queue: expected a positive whole number, got \"18446744073709551616\""},
      {{"--msg-rate=0"}, "--msg-rate: expected a positive number, got \"0\""},
      {{"--msg-burst", "inf"}, "--msg-burst: expected a positive number, got \"inf\""},
      {{"--ip-rate", "nan"}, "--ip-rate: expected a positive number, got \"nan\""},
      {{"--ip-burst=-2"}, "--ip-burst: expected a positive number, got \"-2\""},
      {{"--idle-timeout", "30s"}, "--idle-timeout: expected a positive whole number, got \"30s\""},
      {{"--log-level="}, "--log-level: expected info, warn or error, got \"\""},
      {{"--tls-key"}, "--tls-key: missing value (see --help)"},
      {{"--threads", "2", "--idle-timeout"}, "--idle-timeout: missing value (see --help)"},
      {{"--max-frame=9=9"}, "--max-frame: expected a positive whole number, got \"9=9\""},
      {{"--bogus=1"}, "unknown option \"--bogus=1\" (see --help)"},
      {{"-h=1"}, "unknown option \"-h=1\" (see --help)"},
      {{"--"}, "unknown option \"--\" (see --help)"},
      {{"listen", "127.0.0.1:1"}, "unknown option \"listen\" (see --help)"},
      // the first fault ends the reading, even before a request for help
      {{"--threads", "x", "--help"}, "--threads: expected a positive whole number, got \"x\""},
  };
  for (const auto& c : cases) {
    auto parsed = parse_options(c.args);
    ASSERT_TRUE(std::holds_alternative<OptionError>(parsed)) << c.message;
    EXPECT_EQ(std::get<OptionError>(parsed).message, c.message);
  }
}

namespace {

// Maps the variant's index to a label. The array assumes ParsedOptions lists its alternatives in
// this order.
std::string_view answer(const ParsedOptions& parsed) {
  static constexpr std::string_view names[] = {"options", "help", "version", "error"};
  return names[parsed.index()];
}

}  // namespace

TEST(Options, FlagsTakeNoValueAndHelpOrVersionAnswerAtOnce) {
  struct Case {
    std::initializer_list<std::string_view> args;
    std::string_view answer;
  } cases[] = {
      {{"-h"}, "help"},
      {{"--help=yes"}, "help"},
      {{"--max-members", "--help"}, "error"},  // "--help" is the value here
      {{"--version"}, "version"},
      {{"--version=1", "--bogus"}, "version"},
      {{"--log-level", "warn", "--version", "--help"}, "version"},
      {{"--trust-forwarded-for=no"}, "options"},
  };
  for (const auto& c : cases) EXPECT_EQ(answer(parse_options(c.args)), c.answer) << *c.args.begin();
  // The text after '=' on a flag is not read, so "no" does not clear it, and the next option is
  // still parsed.
  auto flag = std::get<Options>(parse({"--trust-forwarded-for=no", "--threads=2"}));
  EXPECT_TRUE(flag.trust_forwarded_for);  // as if given without a value
  EXPECT_EQ(flag.threads, 2u);
}
