#pragma once
// Carries out the main process's commands on the surfaces and sends back
// what they report.
#include <QObject>
#include <memory>
#include <string>

#include "protocol.h"

class QScreen;

namespace vantelo::layer {

class OverlaySurface;
class PointerSurface;
class StdioChannel;
class WaylandOutputs;

class Helper final : public QObject {
  Q_OBJECT
 public:
  // Without a layer shell the surfaces are never made; their commands are
  // answered with an error.
  Helper(StdioChannel& channel, WaylandOutputs& outputs);
  ~Helper() override;

  void start();

 private:
  void on_line(const std::string& text);
  void overlay(const OverlayCommand& command);
  void pointer(const PointerCommand& command);
  QScreen* screen_named(const std::string& name) const;

  StdioChannel& channel_;
  WaylandOutputs& outputs_;
  std::unique_ptr<OverlaySurface> overlay_;
  std::unique_ptr<PointerSurface> pointer_;
};

}  // namespace vantelo::layer
