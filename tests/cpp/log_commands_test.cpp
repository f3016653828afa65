/*
 * Tests the log_line, build_info and diagnostics commands. SetUp starts the log service in a
 * temporary folder and then registers the commands on a Dispatcher. Each test dispatches JSON
 * arguments and reads back the vantelo.log written in that folder. The service has to be running
 * before a command logs, because before that records reach standard output only and the file stays
 * empty.
 */
#include "commands/log_commands.h"

#include <gtest/gtest.h>

#include <regex>

#include "build_version.h"
#include "commands/dispatcher.h"
#include "log/log_service.h"
#include "test_support.h"

namespace vantelo {
namespace {

namespace fs = std::filesystem;
using testing::lines_of;
using testing::read_file;

class LogCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // ASSERT here ends the test before any command is registered if the service cannot open its
    // file.
    ASSERT_TRUE(logging::start_log_service(temp_.path()).ok());
    add_log_commands(dispatcher_);
  }
  // Reads the whole file on each call, so a check sees every line written since SetUp.
  std::string log() const { return read_file(temp_.path() / "vantelo.log"); }
  testing::TempFolder temp_;
  Dispatcher dispatcher_;
};

TEST_F(LogCommands, LogLineMapsLevelsExactlyAndPrefixesTheMessage) {
  // Only the exact lower-case "error" and "warn" keep their level. "debug", other casings, the
  // empty string and unknown names are all written as INFO. The eight cases give eight lines in
  // the same order, so line i is checked against case i.
  const std::pair<const char*, const char*> cases[] = {
      {"error", "ERROR"}, {"warn", "WARN"}, {"info", "INFO"}, {"debug", "INFO"},
      {"Error", "INFO"},  {"WARN", "INFO"}, {"", "INFO"},     {"trace", "INFO"},
  };
  for (const auto& [level, name] : cases) {
    // A successful log_line answers JSON null rather than an object.
    auto answer = dispatcher_.dispatch("log_line", Json{{"level", level}, {"msg", "x"}});
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer.value(), Json(nullptr));
  }
  auto lines = lines_of(log());
  // Equal counts show that no case was dropped, "debug" included, since it is written at INFO.
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_TRUE(lines[i].ends_with(std::string("[vantelo_lib][") + cases[i].second + "] ui: x"))
        << cases[i].first << " -> " << lines[i];
}

TEST_F(LogCommands, AMegabyteMessageIsWrittenWhole) {
  // 1 << 20 is 1048576 bytes, far past the 40000-byte file limit. Marking both ends makes a cut at
  // either end fail the ends_with check.
  std::string message(1 << 20, 'm');
  message[0] = '{';
  message.back() = '}';
  ASSERT_TRUE(dispatcher_.dispatch("log_line", Json{{"level", "info"}, {"msg", "small"}}).ok());
  ASSERT_TRUE(dispatcher_.dispatch("log_line", Json{{"level", "warn"}, {"msg", message}}).ok());
  auto lines = lines_of(log());
  // The earlier small line is gone: the long line would carry a non-empty file past the limit, so
  // a fresh file holds only it.
  ASSERT_EQ(lines.size(), 1u) << "the long line starts a fresh file";
  EXPECT_TRUE(lines[0].ends_with("[vantelo_lib][WARN] ui: " + message));
}

TEST_F(LogCommands, LogLineRejectsWrongArgumentTypes) {
  // A non-string level, a missing msg, a null msg, and an array instead of an object.
  const Json bad[] = {Json{{"level", 1}, {"msg", "x"}}, Json{{"level", "info"}},
                      Json{{"level", "info"}, {"msg", nullptr}}, Json::array()};
  for (const auto& args : bad) {
    auto answer = dispatcher_.dispatch("log_line", args);
    ASSERT_FALSE(answer.ok()) << args;
    // Every rejection names the command in backticks.
    EXPECT_NE(answer.error().find("`log_line`"), std::string::npos) << answer.error();
  }
  // No rejected call writes a line.
  EXPECT_EQ(log(), "");
}

TEST_F(LogCommands, BuildInfoHasFourStrings) {
  Json info = dispatcher_.dispatch("build_info", Json::object()).value();
  ASSERT_TRUE(info.is_object());
  EXPECT_EQ(info.size(), 4u);
  EXPECT_EQ(info["version"], testing::build_version());
  EXPECT_EQ(info["os"], "linux");
  // The commit is seven lower-case hex digits followed by "+", and built is digits only.
  EXPECT_TRUE(std::regex_match(info["commit"].get<std::string>(), std::regex("^[0-9a-f]{7}\\+$"))) << info;
  EXPECT_TRUE(std::regex_match(info["built"].get<std::string>(), std::regex("^[0-9]+$"))) << info;
}

TEST_F(LogCommands, DiagnosticsAnswersTheReportWithoutLoggingItself) {
  // Points the state folder at a path inside the temporary folder where no log exists. The
  // expected text below answers that with "(no log file found)".
  testing::ScopedEnv state{"XDG_STATE_HOME", (temp_.path() / "state").string()};
  auto answer = dispatcher_.dispatch("diagnostics", Json::object());
  ASSERT_TRUE(answer.ok());
  // The commit and built values come from build_info, so the report is checked against the same
  // build.
  Json info = dispatcher_.dispatch("build_info", Json::object()).value();
  EXPECT_EQ(answer.value(), "Vantelo v" + testing::build_version() + " \xC2\xB7 " + info["commit"].get<std::string>() +
                                " \xC2\xB7 built " + info["built"].get<std::string>() +
                                " \xC2\xB7 linux\n\n--- log tail ---\n(no log file found)");
  // Producing the report writes nothing to the log itself.
  EXPECT_EQ(log(), "");
}

}  // namespace
}  // namespace vantelo
