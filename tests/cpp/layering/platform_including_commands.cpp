// Wrong on purpose: a platform source reaching up into the commands, which
// own everything the pages see (see CMakeLists.txt beside this file). The
// layer's own header comes first, so that the compiler can stop only at the
// one above it.
#include "platform/platform.h"

// From a layer above: must not be found.
#include "commands/dispatcher.h"
