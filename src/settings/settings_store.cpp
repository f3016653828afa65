/*
 * Finds the settings path through the given resolver on every call, then handles the file whole.
 * Loading checks the text is UTF-8 and parses it with parse_settings_text, answering null on any
 * failure. Saving creates the folder, formats the values with settings_text and hands the text to
 * replace_file_contents, which leaves the old file whole if the write fails.
 */
#include "settings/settings_store.h"

#include "core/file_io.h"
#include "core/utf8.h"
#include "log/log.h"
#include "settings/file_replace.h"
#include "settings/settings_format.h"

namespace vantelo {

std::string settings_file(SettingsPathResolver resolve) {
  auto path = resolve();
  return path ? path.value().string() : std::string();
}

Json load_settings(SettingsPathResolver resolve) {
  auto path = resolve();
  if (!path) return nullptr;
  // Missing, unreadable and not-UTF-8 files are all "no settings yet".
  auto text = read_whole_file(path.value());
  if (!text || !is_valid_utf8(text.value())) return nullptr;
  auto document = parse_settings_text(text.value());
  if (!document) {
    logging::warn("settings at " + path.value().string() + " are not valid JSON, ignoring: " + document.error());
    return nullptr;
  }
  return std::move(document).value();
}

Result<std::string> save_settings(const Json& values, SettingsPathResolver resolve) {
  auto path = resolve();
  if (!path) return error_with_context("no config dir", path.error());
  const std::filesystem::path& file = path.value();
  const std::filesystem::path folder = file.parent_path();
  // The folder must exist first, because replace_file_contents puts its temporary file beside the
  // settings file.
  if (auto made = make_folders(folder); !made)
    return error_with_context("cannot create " + folder.string(), made.error());
  const std::string text = settings_text(values);
  if (auto written = replace_file_contents(file, text); !written)
    return error_with_context("cannot write " + file.string(), written.error());
  return file.string();
}

}  // namespace vantelo
