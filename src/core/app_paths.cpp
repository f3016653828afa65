/*
 * Resolves the settings file and the log folder under the XDG config and state folders. When those
 * variables are unset or relative, it uses folders under home instead. Home comes from $HOME when
 * that is non-empty, else from the account database entry for getuid().
 */
#include "core/app_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

namespace vantelo {
namespace {

std::optional<std::filesystem::path> home_folder() {
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home);
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  // Uses 16384 bytes when sysconf gives no hint, which it signals with -1.
  std::vector<char> buffer(hint > 0 ? size_t(hint) : 16384);
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    int failed = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
    // The size hint is only a hint: a long entry needs a bigger buffer.
    if (failed == ERANGE && buffer.size() < (size_t(1) << 20)) {
      // Doubling stops once the buffer reaches 1 MiB; a later ERANGE then falls through and gives
      // no home.
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (failed == 0 && found && found->pw_dir && *found->pw_dir) return std::filesystem::path(found->pw_dir);
    return std::nullopt;
  }
}

// An XDG variable counts only when it holds an absolute path.
Result<std::filesystem::path> xdg_folder(const char* variable, const char* fallback_under_home) {
  // A relative value such as "cfg" is passed over in favour of the fallback under home.
  if (const char* value = std::getenv(variable); value && *value == '/') return std::filesystem::path(value);
  auto home = home_folder();
  if (!home) return Error{"unknown path"};
  return *home / fallback_under_home;
}

}  // namespace

Result<std::filesystem::path> settings_path() {
  auto base = xdg_folder("XDG_CONFIG_HOME", ".config");
  if (!base) return base;
  return base.value() / kAppIdentifier / "settings.json";
}

Result<std::filesystem::path> log_folder() {
  auto base = xdg_folder("XDG_STATE_HOME", ".local/state");
  if (!base) return base;
  return base.value() / kAppIdentifier;
}

}  // namespace vantelo
