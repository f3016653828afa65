/*
 * Packs the compile-time version, commit and build time with the platform name.
 */
#include "log/build_info.h"

#include "build_info_values.h"

namespace vantelo {

Json build_info() {
  return Json{{"version", VANTELO_VERSION}, {"commit", VANTELO_COMMIT}, {"built", VANTELO_BUILT}, {"os", "linux"}};
}

}  // namespace vantelo
