#pragma once
#include <filesystem>

#include "core/result.h"

namespace vantelo::logging {

// Starts the log: standard output plus "vantelo.log" in `folder`, which is
// created with its parents when missing. Fails when the folder or the file
// cannot be made; records written before this reach standard output only.
Status start_log_service(const std::filesystem::path& folder);

}  // namespace vantelo::logging
