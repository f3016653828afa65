#pragma once
// The environment the layer helper starts with. The helper is a Wayland
// client of the user's desktop, not a part of this process: it gets what
// such a client needs from this process's environment (the compositor's
// socket, the session's folders and bus, the locale, the user's cursor) and
// nothing of this process's own web engine (its DevTools port, its Chromium
// flags), which would make the helper's engine fight this one's.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantelo::platform {

using Environment = std::vector<std::pair<std::string, std::string>>;

// Whether the variable `name` reaches the helper as this process has it.
bool passes_to_helper(std::string_view name);
// The helper's environment from this process's: the variables that pass, and
// the Wayland platform for Qt whatever this process was told.
Environment helper_environment(const Environment& parent);

}  // namespace vantelo::platform
