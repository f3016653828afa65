#pragma once

#include "../core/options.hpp"

namespace vantelo::relay {

// Runs the relay until SIGINT or SIGTERM. Returns the process exit status:
// 0 after a clean drain, 1 when it could not start.
int run_server(const Options& options);

}  // namespace vantelo::relay
