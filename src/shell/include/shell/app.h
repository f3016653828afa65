#pragma once

namespace vantelo::shell {

// The whole program: services, windows, then the event loop. Returns the
// process exit status.
int run_app(int argc, char** argv);

}  // namespace vantelo::shell
