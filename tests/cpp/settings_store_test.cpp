/*
 * Exercises the settings store on a real file system: settings_file resolves the path from
 * XDG_CONFIG_HOME or HOME, load_settings reads and parses it, and save_settings writes the
 * formatted text by replacing the file. Each test gets the fixture's own temporary folder with the
 * environment pointed into it, a fixed umask and its own log, so file modes, leftover files and
 * warning lines can be checked exactly. Failures cover a missing home, folders and files in each
 * other's places, a write cut short by the file size limit and a read-only file, and the same
 * operations are reached through the dispatcher.
 */
#include "settings/settings_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "commands/dispatcher.h"
#include "commands/settings_commands.h"
#include "log/log_service.h"
#include "test_support.h"

namespace vantelo {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// A private config folder and log per test, and a known umask.
class SettingsStore : public ::testing::Test {
 protected:
  // A fixed umask makes the created modes predictable, and the log goes into this test's folder so
  // log() sees only this test's lines.
  void SetUp() override {
    old_umask_ = ::umask(022);
    ASSERT_TRUE(logging::start_log_service(temp_.path() / "logs").ok());
  }
  // The umask is process-wide, so the earlier one is put back.
  void TearDown() override { ::umask(old_umask_); }

  fs::path folder() const { return temp_.path() / "config" / "com.quorbel.vantelo"; }
  fs::path file() const { return folder() / "settings.json"; }
  std::string log() const { return read_file(temp_.path() / "logs" / "vantelo.log"); }
  // Writes the settings file directly, without save_settings, to set up hand-edited or leftover
  // content.
  void put_file(const std::string& text) {
    fs::create_directories(folder());
    write_file(file(), text);
  }
  // Everything in the config folder except the settings file itself.
  std::vector<std::string> strays() const {
    // A non-empty result means a save left a temporary or other file behind.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder()))
      if (entry.path().filename() != "settings.json") names.push_back(entry.path().filename().string());
    return names;
  }

  // temp_ is declared before home_ and config_ so it exists when their initialisers call
  // temp_.path(); members are destroyed in reverse order, so both variables are restored before
  // the folder is removed.
  testing::TempFolder temp_;
  testing::ScopedEnv home_{"HOME", (temp_.path() / "home").string()};
  testing::ScopedEnv config_{"XDG_CONFIG_HOME", (temp_.path() / "config").string()};

 private:
  mode_t old_umask_ = 022;
};

// Keeps the permission bits plus setuid, setgid and sticky and drops the file type, so it compares
// directly with octal modes; a failed stat is reported and yields 0.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST_F(SettingsStore, PathComesFromXdgConfigHomeOrHome) {
  EXPECT_EQ(settings_file(), file().string());
  {
    testing::ScopedEnv relative{"XDG_CONFIG_HOME", "relative/ignored"};
    EXPECT_EQ(settings_file(), (temp_.path() / "home/.config/com.quorbel.vantelo/settings.json").string());
  }
  {
    testing::ScopedEnv unset{"XDG_CONFIG_HOME", std::nullopt};
    EXPECT_EQ(settings_file(), (temp_.path() / "home/.config/com.quorbel.vantelo/settings.json").string());
  }
}

// An absent file loads as null without creating the config folder and without a warning.
TEST_F(SettingsStore, NoFileYetLoadsNullSilentlyAndCreatesNothing) {
  EXPECT_EQ(load_settings(), Json(nullptr));
  EXPECT_FALSE(fs::exists(temp_.path() / "config"));
  EXPECT_EQ(log(), "");
}

// save_settings answers the path it wrote, and the file holds exactly what settings_text gives for
// these values.
TEST_F(SettingsStore, SaveCreatesFoldersAndWritesTheExactFormat) {
  auto saved = save_settings(Json{{"role", "point"}, {"code", "AB12"}});
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved.value(), file().string());
  EXPECT_EQ(read_file(file()), "{\n  \"code\": \"AB12\",\n  \"role\": \"point\"\n}");
  EXPECT_EQ(load_settings(), Json({{"code", "AB12"}, {"role", "point"}}));
  // 0777 and 0666 before the umask of 022.
  EXPECT_EQ(mode_of(temp_.path() / "config"), 0755u);
  EXPECT_EQ(mode_of(folder()), 0755u);
  EXPECT_EQ(mode_of(file()), 0644u);
  EXPECT_TRUE(strays().empty());
  EXPECT_EQ(log(), "");
}

// Any document, not only an object, is saved and loaded back equal, each save replacing the one
// before.
TEST_F(SettingsStore, AnyJsonValueRoundTrips) {
  const Json values[] = {Json(nullptr), Json::array({"a", 1, true}), Json(2.5), Json("text"),
                         Json{{"nested", {{"k", "v"}}}, {"empty", Json::object()}}};
  for (const auto& value : values) {
    ASSERT_TRUE(save_settings(value).ok());
    EXPECT_EQ(load_settings(), value) << read_file(file());
  }
  ASSERT_TRUE(save_settings(Json(nullptr)).ok());
  EXPECT_EQ(read_file(file()), "null");
  EXPECT_EQ(log(), "") << "a stored null is not invalid JSON";
}

// The second save replaces the whole file instead of merging, so the extra key is gone.
TEST_F(SettingsStore, TheLastOfTwoSavesWins) {
  ASSERT_TRUE(save_settings(Json{{"role", "point"}, {"extra", "x"}}).ok());
  ASSERT_TRUE(save_settings(Json{{"role", "view"}}).ok());
  EXPECT_EQ(read_file(file()), "{\n  \"role\": \"view\"\n}");
}

TEST_F(SettingsStore, HandEditedFileIsReadAsItIs) {
  put_file("\n{ \"role\": \"point\", \"code\": \"OLD\", \"code\": \"NEW\" }\n");
  EXPECT_EQ(load_settings(), Json({{"code", "NEW"}, {"role", "point"}}));
  EXPECT_EQ(log(), "");
}

// Invalid text loads as null and the file is not rewritten: both its content and its modification
// time stay as they were.
TEST_F(SettingsStore, InvalidJsonLogsOneWarnLineAndLeavesTheFileAlone) {
  put_file("{");
  const auto before = fs::last_write_time(file());
  EXPECT_EQ(load_settings(), Json(nullptr));
  EXPECT_EQ(read_file(file()), "{");
  EXPECT_EQ(fs::last_write_time(file()), before);
  auto lines = testing::lines_of(log());
  ASSERT_EQ(lines.size(), 1u) << log();
  // Matched with find from the `]` onward, so whatever the log line carries before that is not
  // pinned.
  const std::string expected_start = "][vantelo_lib][WARN] settings at " + file().string() +
                                     " are not valid JSON, ignoring: parse error at line 1, column 2";
  EXPECT_NE(lines[0].find(expected_start), std::string::npos) << lines[0];
}

TEST_F(SettingsStore, AFileNestedTooDeepLoadsNullWithOneWarnLine) {
  put_file(std::string(150000, '[') + std::string(150000, ']'));
  EXPECT_EQ(load_settings(), Json(nullptr));
  auto lines = testing::lines_of(log());
  ASSERT_EQ(lines.size(), 1u) << log();
  EXPECT_NE(lines[0].find("are not valid JSON, ignoring: arrays and objects nested deeper than 512 levels"),
            std::string::npos)
      << lines[0];
  // The file is left in place at its full 2 x 150000 bytes.
  EXPECT_EQ(read_file(file()).size(), 300000u);
}

// Unlike invalid JSON, text that is not UTF-8 and a folder at the file's path both load null with
// nothing logged.
TEST_F(SettingsStore, UnreadableOrNotUtf8FilesLoadNullSilently) {
  put_file("{\"role\": \"caf\xE9\"}");  // Latin-1, not UTF-8
  EXPECT_EQ(load_settings(), Json(nullptr));
  EXPECT_EQ(read_file(file()), "{\"role\": \"caf\xE9\"}");
  fs::remove(file());
  fs::create_directory(file());  // a folder where the file should be
  EXPECT_EQ(load_settings(), Json(nullptr));
  EXPECT_EQ(log(), "");
}

TEST_F(SettingsStore, WithoutAHomeFolderNothingResolves) {
  // A config-dir resolver that always fails, passed to each function instead of the default one;
  // save_settings prefixes its error with "no config dir".
  auto no_home = []() -> Result<fs::path> { return Error{"unknown path"}; };
  EXPECT_EQ(settings_file(no_home), "");
  EXPECT_EQ(load_settings(no_home), Json(nullptr));
  auto saved = save_settings(Json::object(), no_home);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "no config dir: unknown path");
}

TEST_F(SettingsStore, AFolderThatCannotBeCreatedFailsAndTouchesNothing) {
  // A plain file occupies the config folder's path, so creating the folder fails with the EEXIST
  // text, while settings_file still answers a path since it does not need the folder.
  fs::create_directories(folder().parent_path());
  write_file(folder(), "a file where the folder belongs");
  auto saved = save_settings(Json{{"role", "point"}});
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "cannot create " + folder().string() + ": File exists");
  EXPECT_EQ(read_file(folder()), "a file where the folder belongs");
  EXPECT_EQ(settings_file(), file().string());
  EXPECT_EQ(load_settings(), Json(nullptr));
}

TEST_F(SettingsStore, AFolderInPlaceOfTheFileCannotBeWritten) {
  fs::create_directories(file());
  auto saved = save_settings(Json{{"role", "point"}});
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "cannot write " + file().string() + ": Is a directory");
  EXPECT_TRUE(fs::is_directory(file()));
  EXPECT_TRUE(strays().empty());
}

// The file size limit fails the write midway, as a full disk would, and it
// binds root too. Writing in place would have left a truncated file.
TEST_F(SettingsStore, AWriteThatFailsMidwayLeavesTheOldFileWhole) {
  ASSERT_TRUE(save_settings(Json{{"code", "KEEP"}, {"role", "point"}}).ok());
  const std::string before = read_file(file());

  // The soft file size limit drops to 4096 bytes, and SIGXFSZ is ignored so that passing it makes
  // the write fail with EFBIG, shown as File too large, instead of ending the process.
  struct rlimit old_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The limit and the handler are restored right after this save, before any ASSERT can leave the
  // test early.
  auto saved = save_settings(Json{{"note", std::string(100000, 'x')}});
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "cannot write " + file().string() + ": File too large");
  EXPECT_EQ(read_file(file()), before);
  EXPECT_TRUE(strays().empty()) << strays().front();
  EXPECT_EQ(load_settings(), Json({{"code", "KEEP"}, {"role", "point"}}));
}

// A file with the temporary name the store saves through is already there; the save still succeeds
// and leaves only the settings file.
TEST_F(SettingsStore, ALeftoverTemporaryFileIsReplacedAndRemoved) {
  put_file("{}");
  write_file(folder() / ".settings.json.tmp", "half a save from a crash");
  ASSERT_TRUE(save_settings(Json{{"role", "view"}}).ok());
  EXPECT_EQ(read_file(file()), "{\n  \"role\": \"view\"\n}");
  EXPECT_TRUE(strays().empty());
}

TEST_F(SettingsStore, ReplacingKeepsTheFileModeAndASymbolicLink) {
  put_file("{}");
  ASSERT_EQ(::chmod(file().c_str(), 0600), 0);
  ASSERT_TRUE(save_settings(Json{{"role", "view"}}).ok());
  EXPECT_EQ(mode_of(file()), 0600u);

  // With the settings path a symbolic link, the save writes the target's content and keeps the
  // link itself.
  const fs::path real = temp_.path() / "dotfiles" / "vantelo.json";
  fs::create_directories(real.parent_path());
  write_file(real, "{}");
  fs::remove(file());
  fs::create_symlink(real, file());
  ASSERT_TRUE(save_settings(Json{{"role", "point"}}).ok());
  EXPECT_TRUE(fs::is_symlink(file()));
  EXPECT_EQ(read_file(real), "{\n  \"role\": \"point\"\n}");
  EXPECT_TRUE(strays().empty());
}

// Writing in place needs the file open for writing; replacing it by rename
// must not get around a file the user made read-only. Root may write any
// file, so the save runs as an ordinary user in a child process.
TEST_F(SettingsStore, AReadOnlyFileIsNotReplaced) {
  put_file("{}");
  ASSERT_EQ(::chmod(file().c_str(), 0444), 0);
  // Opens every folder from the config folder up to the test folder, so that only the settings
  // file's own read-only mode can stop the child's save.
  for (fs::path open = folder(); open != temp_.path().parent_path(); open = open.parent_path())
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0) << open;
  const std::string expected = "cannot write " + file().string() + ": Permission denied";
  int status = testing::run_in_child([&] {
    // A root child first switches group and user; status 2 marks a failed switch, 1 a save that
    // succeeded or failed another way, 0 the expected refusal.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    auto saved = save_settings(Json{{"role", "view"}});
    ::_exit(!saved.ok() && saved.error() == expected ? 0 : 1);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(read_file(file()), "{}");
  EXPECT_TRUE(strays().empty());
}

// The store reached by command name: save_settings without `values` is refused with a message
// naming that key, and the other answers match the direct calls.
TEST_F(SettingsStore, CommandsAnswerThroughTheDispatcher) {
  Dispatcher dispatcher;
  add_settings_commands(dispatcher);
  EXPECT_EQ(dispatcher.dispatch("settings_file", Json::object()).value(), Json(file().string()));
  EXPECT_EQ(dispatcher.dispatch("load_settings", Json::object()).value(), Json(nullptr));
  auto missing = dispatcher.dispatch("save_settings", Json::object());
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("`values`"), std::string::npos) << missing.error();
  EXPECT_EQ(dispatcher.dispatch("save_settings", Json{{"values", {{"role", "view"}}}}).value(), Json(file().string()));
  EXPECT_EQ(dispatcher.dispatch("load_settings", Json::object()).value(), Json({{"role", "view"}}));
  fs::remove(file());
  fs::create_directory(file());
  // A null `values` is accepted; this failure comes from the folder standing in the file's place.
  auto failed = dispatcher.dispatch("save_settings", Json{{"values", nullptr}});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "cannot write " + file().string() + ": Is a directory");
}

}  // namespace
}  // namespace vantelo
