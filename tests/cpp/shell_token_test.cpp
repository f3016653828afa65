/*
 * Checks the shell token: shell_token_text spells a byte array as lower-case hex, is_shell_token
 * accepts only that 64-character form, and write_shell_token puts a fresh token alone in a
 * mode-0600 file in a given folder. Each write gives a new token and replaces a link at the path
 * instead of following it, and a missing folder gives an error naming it.
 */
#include "core/shell_token.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/file_io.h"
#include "test_support.h"

namespace vantelo {
namespace {

namespace fs = std::filesystem;

TEST(ShellToken, TextIsEveryByteAsTwoLowerCaseHexDigits) {
  ShellTokenBytes bytes{};
  // Byte i is i * 8 + 7, so byte 1 is 15, written 0f, and byte 2 is 23, written 17; the ends are
  // set to 0x00 and 0xff.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 8 + 7);
  bytes[0] = 0x00;
  bytes[31] = 0xff;
  const std::string text = shell_token_text(bytes);
  EXPECT_EQ(text, "000f171f272f373f474f575f676f777f878f979fa7afb7bfc7cfd7dfe7eff7ff");
  EXPECT_TRUE(is_shell_token(text));
}

TEST(ShellToken, FormIsExactlySixtyFourLowerCaseHexDigits) {
  const std::string good(64, 'a');
  EXPECT_TRUE(is_shell_token(good));
  // Rejected: one character short or long, upper case, a non-hex letter, a trailing line feed, and
  // the empty string.
  for (const std::string& bad : {std::string(63, 'a'), std::string(65, 'a'), std::string(64, 'A'),
                                 std::string(63, 'a') + "g", std::string(63, 'a') + "\n", std::string()})
    EXPECT_FALSE(is_shell_token(bad)) << bad;
}

class ShellTokenFile : public ::testing::Test {
 protected:
  testing::TempFolder folder_;
  fs::path file() const { return folder_.path() / kShellTokenFile; }
  mode_t mode() const {
    struct stat info {};
    // lstat sees a symbolic link at the path as a link, not as its target.
    EXPECT_EQ(::lstat(file().c_str(), &info), 0);
    return info.st_mode;
  }
};

TEST_F(ShellTokenFile, HoldsTheTokenAloneReadableByTheUserOnly) {
  auto token = write_shell_token(folder_.path());
  ASSERT_TRUE(token) << token.error();
  EXPECT_TRUE(is_shell_token(token.value()));
  EXPECT_EQ(read_whole_file(file()).value(), token.value());
  EXPECT_TRUE(S_ISREG(mode()));
  EXPECT_EQ(mode() & 07777, 0600u);
  // Exactly one entry in the folder, so no temporary file is left.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()), 1);
}

TEST_F(ShellTokenFile, EachStartWritesANewTokenOverTheOldFileOrALinkInItsPlace) {
  const fs::path elsewhere = folder_.path() / "elsewhere";
  const std::string first = write_shell_token(folder_.path()).value();
  fs::remove(file());
  // The link points at a name that does not exist; afterwards the path is a regular file and that
  // name was never created.
  fs::create_symlink(elsewhere, file());
  const std::string second = write_shell_token(folder_.path()).value();
  EXPECT_NE(first, second);
  EXPECT_TRUE(S_ISREG(mode()));
  EXPECT_EQ(read_whole_file(file()).value(), second);
  EXPECT_FALSE(fs::exists(elsewhere));
}

TEST(ShellTokenFileErrors, AMissingFolderIsAnErrorNamingIt) {
  testing::TempFolder folder;
  auto written = write_shell_token(folder.path() / "gone");
  ASSERT_FALSE(written);
  EXPECT_THAT(written.error(), ::testing::StartsWith("cannot write the GNOME Shell token in " +
                                                     (folder.path() / "gone").string() + ": "));
  EXPECT_THAT(written.error(), ::testing::HasSubstr("No such file"));
}

}  // namespace
}  // namespace vantelo
