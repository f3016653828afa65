#pragma once
// Where the program keeps its files, resolved afresh on every call from the
// process environment (XDG base directories, home from $HOME or the account
// database).
#include <filesystem>

#include "core/result.h"

namespace vantelo {

inline constexpr const char* kAppIdentifier = "com.quorbel.vantelo";

// $XDG_CONFIG_HOME/com.quorbel.vantelo/settings.json (default ~/.config).
Result<std::filesystem::path> settings_path();
// $XDG_STATE_HOME/com.quorbel.vantelo (default ~/.local/state).
Result<std::filesystem::path> log_folder();

}  // namespace vantelo
