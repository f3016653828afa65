// Wrong on purpose: a commands-layer source reaching up into the shell (see
// CMakeLists.txt beside this file). The layer's own header comes first, so
// that the compiler can stop only at the one above it.
#include "commands/dispatcher.h"

// From a layer above: must not be found.
#include "shell/windows.h"
