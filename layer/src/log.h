#pragma once
// The helper's log: one line per message on stderr, which the main process
// copies into its own log.
#include <QString>

namespace vantelo::layer {

void log_info(const QString& message);
void log_warning(const QString& message);

}  // namespace vantelo::layer
