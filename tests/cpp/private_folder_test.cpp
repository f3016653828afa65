/*
 * Tests choosing a private per-user folder and taking a lock file in it. rendezvous_folder takes
 * the XDG_RUNTIME_DIR value, a root standing for /tmp and a uid. It uses the runtime folder only
 * when it is absolute, not a link and mode 0700. Otherwise it falls back to a "vantelo-<uid>"
 * folder under the root, making it with mode 0700 when missing and refusing it with a reason when
 * it is not private. FileLock::take opens a lock file of mode 0600 without following links and
 * waits up to a given limit, ending held, busy or failed.
 */
#include "core/private_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "test_support.h"

namespace vantelo {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// How many of this process's descriptors are open on `path`.
int descriptors_on(const fs::path& path) {
  // Each /proc/self/fd entry is a link to what that descriptor is open on. An entry whose link
  // cannot be read gives an empty path and is not counted.
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code unreadable;
    if (fs::read_symlink(entry.path(), unreadable) == path) ++count;
  }
  return count;
}

// lstat reads a link's own mode, not its target's.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  // 07777 keeps the sticky and set-id bits too, so a sticky private folder reads 01700 and differs
  // from 0700.
  return info.st_mode & 07777;
}

// A temporary root to stand for /tmp, and the name a user's folder gets in it.
class RendezvousFolder : public ::testing::Test {
 protected:
  // Same name the code under test derives from the uid.
  fs::path own_folder() const { return root.path() / ("vantelo-" + std::to_string(uid)); }
  // `folder` made with exactly `mode`, whatever the umask.
  static void make_folder(const fs::path& folder, mode_t mode) {
    // mkdir's mode is cut by the umask, so chmod afterwards sets the exact mode, sticky bit
    // included.
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
  }

  testing::TempFolder root;
  const uid_t uid = ::getuid();
};

TEST_F(RendezvousFolder, AMissingFolderIsMadeWithMode0700WhateverTheUmask) {
  // Under umask 0277, a plain mkdir with 0700 would give 0400, so 0700 here shows the code sets
  // the mode itself. The old umask is restored at once for later tests.
  const mode_t old_umask = ::umask(0277);
  // An empty XDG value means the root's folder is used.
  auto folder = rendezvous_folder("", root.path(), uid);
  ::umask(old_umask);
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(folder.value(), own_folder());
  EXPECT_EQ(mode_of(own_folder()), 0700u);
  // The next start finds it as it was left and takes it.
  auto again = rendezvous_folder("", root.path(), uid);
  // Finding the folder it made earlier is accepted, not refused.
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again.value(), own_folder());
}

// Each error must name the folder's path and what is wrong, and end with the XDG_RUNTIME_DIR hint.
TEST_F(RendezvousFolder, AFolderThatIsNotPrivateIsRefusedWithWhatIsWrong) {
  using Make = std::function<void(const fs::path& folder, const fs::path& elsewhere)>;
  const Make link_to_private = [](const fs::path& folder, const fs::path& elsewhere) {
    make_folder(elsewhere, 0700);
    fs::create_directory_symlink(elsewhere, folder);
  };
  const Make link_to_nowhere = [](const fs::path& folder, const fs::path& elsewhere) {
    fs::create_directory_symlink(elsewhere, folder);
  };
  const Make file = [](const fs::path& folder, const fs::path&) { testing::write_file(folder, "x"); };
  // Returns a maker for a real folder with the given mode.
  const auto folder_with_mode = [](mode_t mode) {
    return [mode](const fs::path& folder, const fs::path&) { make_folder(folder, mode); };
  };
  struct Case {
    const char* what;
    Make make;
    // Expecting another owner than this test's uid stands for a folder that
    // another user made first.
    uid_t expected_owner_offset;
    std::string fault;
  };
  // Modes print as four octal digits, hence "0755" and "1700". In the last case, this process owns
  // the folder that uid+1 asked for, so the message gives the actual owner first and the expected
  // uid second.
  const Case cases[] = {
      {"a link to a private folder", link_to_private, 0, "is a link"},
      {"a link to nowhere", link_to_nowhere, 0, "is a link"},
      {"a file", file, 0, "is not a folder"},
      {"open to others", folder_with_mode(0755), 0, "has mode 0755, not 0700"},
      {"sticky and private", folder_with_mode(01700), 0, "has mode 1700, not 0700"},
      {"another user's", folder_with_mode(0700), 1,
       "belongs to uid " + std::to_string(::getuid()) + ", not " + std::to_string(::getuid() + 1)},
  };
  for (const Case& c : cases) {
    // A fresh root per case keeps one case's folder out of the next.
    testing::TempFolder tmp;
    const uid_t expected = uid + c.expected_owner_offset;
    const fs::path folder = tmp.path() / ("vantelo-" + std::to_string(expected));
    // link_to_nowhere never creates elsewhere, so its link dangles yet is still refused as a link.
    c.make(folder, tmp.path() / "elsewhere");
    auto refused = rendezvous_folder("", tmp.path(), expected);
    ASSERT_FALSE(refused) << c.what;
    EXPECT_THAT(refused.error(), HasSubstr(folder.string() + " " + c.fault)) << c.what;
    EXPECT_THAT(refused.error(), HasSubstr("set XDG_RUNTIME_DIR to a folder of yours with mode 0700")) << c.what;
  }
}

// An accepted value is returned as is. A relative path, an open folder, a link to a private folder
// or a missing path all fall back to the root's folder.
TEST_F(RendezvousFolder, XdgRuntimeDirIsUsedOnlyWhenItIsPrivate) {
  const fs::path runtime = root.path() / "run";
  make_folder(runtime, 0700);
  const fs::path open_runtime = root.path() / "open";
  make_folder(open_runtime, 0755);
  const fs::path linked_runtime = root.path() / "linked";
  fs::create_directory_symlink(runtime, linked_runtime);
  struct Case {
    std::string xdg;
    fs::path expected;
  };
  const Case cases[] = {
      {runtime.string(), runtime},
      {"", own_folder()},
      {"run", own_folder()},  // relative: a runtime folder must be absolute
      {open_runtime.string(), own_folder()},
      {linked_runtime.string(), own_folder()},
      {(root.path() / "missing").string(), own_folder()},
  };
  for (const Case& c : cases) {
    auto folder = rendezvous_folder(c.xdg, root.path(), uid);
    ASSERT_TRUE(folder) << c.xdg << ": " << folder.error();
    EXPECT_EQ(folder.value(), c.expected) << c.xdg;
  }
  // Refusing the open runtime folder leaves its mode untouched.
  EXPECT_EQ(mode_of(open_runtime), 0755u);
}

TEST(FileLock, ASecondTakerWaitsOutItsLimitThenSaysWhoHoldsWhat) {
  testing::TempFolder folder;
  const fs::path path = folder.path() / "vantelo-x.lock";
  // A limit of 0 ms means a single try.
  FileLock first = FileLock::take(path, 0ms);
  ASSERT_EQ(first.outcome(), FileLock::Outcome::held) << first.error();
  EXPECT_EQ(mode_of(path), 0600u);

  const auto started = std::chrono::steady_clock::now();
  FileLock second = FileLock::take(path, 200ms);
  // The second taker waits out its full 200 ms before giving up, and its message shows the limit
  // as 0.2 s.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);
  EXPECT_EQ(second.outcome(), FileLock::Outcome::busy);
  EXPECT_EQ(second.error(), "another process has held " + path.string() + " for more than 0.2 s");

  first.release();
  // After release, a fresh take succeeds at once.
  FileLock third = FileLock::take(path, 0ms);
  EXPECT_EQ(third.outcome(), FileLock::Outcome::held) << third.error();
}

TEST(FileLock, ATakerThatWaitsGetsTheLockOnceItIsLetGo) {
  testing::TempFolder folder;
  const fs::path path = folder.path() / "vantelo-x.lock";
  FileLock first = FileLock::take(path, 0ms);
  ASSERT_EQ(first.outcome(), FileLock::Outcome::held) << first.error();
  std::optional<FileLock> second;
  // The 60 s limit keeps the taker waiting until first lets go, so success shows the wait notices
  // a release.
  std::thread taker([&second, &path] { second.emplace(FileLock::take(path, 60s)); });
  // The taker opens the file before it tries the lock and keeps it open while
  // it waits: let go once it is there.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (descriptors_on(path) < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  // Released once the file is open twice, ours and the taker's. The deadline stops the loop if
  // that never happens.
  first.release();
  taker.join();
  EXPECT_EQ(second->outcome(), FileLock::Outcome::held) << second->error();
}

TEST(FileLock, ALinkInPlaceOfTheLockFileIsNeverFollowed) {
  testing::TempFolder folder;
  const fs::path target = folder.path() / "target";
  const fs::path path = folder.path() / "vantelo-x.lock";
  // The link points at a target that does not exist.
  fs::create_symlink(target, path);
  FileLock lock = FileLock::take(path, 0ms);
  EXPECT_EQ(lock.outcome(), FileLock::Outcome::failed);
  EXPECT_THAT(lock.error(), HasSubstr("cannot open " + path.string() + ": "));
  // A target that is still missing shows the link was not followed to create it.
  EXPECT_FALSE(fs::exists(target));
}

}  // namespace
}  // namespace vantelo
