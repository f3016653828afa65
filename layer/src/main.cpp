// vantelo-layer: the Wayland surfaces the X11 program cannot have. Started
// by vantelo in a Wayland session; commands on stdin, reports on stdout (see
// docs/WAYLAND.md). Ends when stdin closes.
#include <LayerShellQt/Shell>
#include <QApplication>
#include <csignal>
#include <cstdio>

#include "helper.h"
#include "protocol.h"
#include "stdio_channel.h"
#include "wayland_outputs.h"

int main(int argc, char** argv) {
  using namespace vantelo::layer;
  // A closed stdout shows up as a failed write, which ends the helper.
  std::signal(SIGPIPE, SIG_IGN);
  // The main process runs on X11 and may hand down its own platform choice.
  qputenv("QT_QPA_PLATFORM", "wayland");
  qunsetenv("QT_WAYLAND_SHELL_INTEGRATION");

  // The outputs' connection starts before Qt's: without a compositor Qt
  // would end the process before we could say so.
  WaylandOutputs outputs;
  if (auto started = outputs.start(); !started) {
    const std::string lines = encode_ready(false) + "\n" + encode_error(started.error()) + "\n";
    std::fwrite(lines.data(), 1, lines.size(), stdout);
    return 1;
  }
  if (outputs.has_layer_shell()) LayerShellQt::Shell::useLayerShell();
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);

  outputs.watch();
  StdioChannel channel;
  Helper helper(channel, outputs);
  helper.start();
  return app.exec();
}
