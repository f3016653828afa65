#pragma once

#include <optional>
#include <string>

namespace vantelo::relay {

// Reads the key the nodes share from `path` (see core/hash_key.hpp for what
// is refused). Logs why and answers nullopt when the relay must not start;
// logs a warning when the file is readable by others.
std::optional<std::string> read_hash_key(const std::string& path);

}  // namespace vantelo::relay
