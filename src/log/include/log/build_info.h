#pragma once
// The identity of this build: version, source revision, build time, platform.
#include "core/json.h"

namespace vantelo {

// {"version", "commit", "built", "os"}, all strings, fixed at build time.
Json build_info();

}  // namespace vantelo
