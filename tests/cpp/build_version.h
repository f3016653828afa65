#pragma once
// The version the project declares (CMake's project version, handed to the
// unit tests as a definition), so that no test repeats it as a literal and a
// build that stamps something else into the program fails.
#include <string>

namespace vantelo::testing {

inline std::string build_version() { return VANTELO_EXPECTED_VERSION; }

}  // namespace vantelo::testing
