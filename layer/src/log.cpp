#include "log.h"

#include <cstdio>

namespace vantelo::layer {
namespace {

void write(const char* level, const QString& message) {
  // One fprintf per line, so lines from Qt's own messages never cut into ours.
  std::fprintf(stderr, "%s %s\n", level, message.toUtf8().constData());
}

}  // namespace

void log_info(const QString& message) { write("info", message); }
void log_warning(const QString& message) { write("warn", message); }

}  // namespace vantelo::layer
