#pragma once
// The version this build stamps into the program, from the header the build
// writes (cmake/build_info.cmake), so that no test repeats it as a literal.
// Kept out of test_support.h: the header is restamped on every commit, and
// only the tests that include it need compiling again.
#include <string>

#include "build_info_values.h"

namespace vantelo::testing {

inline std::string build_version() { return VANTELO_VERSION; }

}  // namespace vantelo::testing
