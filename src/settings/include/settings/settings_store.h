#pragma once
// The one settings file: found afresh on every call, read whole, written whole.
// Its content belongs to the control page; nothing here looks inside it.
#include <filesystem>
#include <string>

#include "core/app_paths.h"
#include "core/json.h"
#include "core/result.h"

namespace vantelo {

using SettingsPathResolver = Result<std::filesystem::path> (*)();

// The settings path, or "" when there is no home folder.
std::string settings_file(SettingsPathResolver resolve = settings_path);

// The stored document, or null when there is none that can be read. A file
// that is not JSON gives one warn record; the file is never changed here.
Json load_settings(SettingsPathResolver resolve = settings_path);

// Stores `values` (any JSON) and answers the settings path, or fails with
// "no config dir: {err}", "cannot create {folder}: {err}" or
// "cannot write {path}: {err}". A failed write leaves the old file whole.
Result<std::string> save_settings(const Json& values, SettingsPathResolver resolve = settings_path);

}  // namespace vantelo
