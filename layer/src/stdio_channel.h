#pragma once
// The pipe to the main process: command lines from stdin, report lines to
// stdout. Reading never blocks the event loop.
#include <QObject>
#include <QSocketNotifier>
#include <string>
#include <string_view>

#include "line_buffer.h"

namespace vantelo::layer {

class StdioChannel final : public QObject {
  Q_OBJECT
 public:
  explicit StdioChannel(QObject* parent = nullptr);

  // Writes one report line; a failed write (the main process is gone) ends
  // the input too.
  void send(std::string_view line);

 Q_SIGNALS:
  void line(const std::string& text);
  void oversized();
  // stdin reached its end or failed: the main process is gone.
  void closed();

 private:
  void read_ready();
  void close_input();

  LineBuffer buffer_;
  QSocketNotifier notifier_;
  bool open_ = true;
};

}  // namespace vantelo::layer
