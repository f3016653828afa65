// Wrong on purpose: a core source reaching up into the log (see CMakeLists.txt
// beside this file). The layer's own header comes first, so that the compiler
// can stop only at the one above it.
#include "core/result.h"

// From a layer above: must not be found.
#include "log/log.h"
