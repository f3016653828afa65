/*
 * Bridges the stdio channel and the two layer surfaces. Each incoming line is parsed into a
 * command and routed to the overlay or pointer surface, and signals from the surfaces, the channel
 * and the output watcher are encoded and sent back on the same channel. The surfaces exist only
 * when the compositor offers a layer shell, so each command path checks for them first. main calls
 * start once after construction, so the main process hears ready and the current outputs before
 * anything else.
 */
#include "helper.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <variant>

#include "log.h"
#include "overlay_surface.h"
#include "pointer_placement.h"
#include "pointer_surface.h"
#include "stdio_channel.h"
#include "wayland_outputs.h"

namespace vantelo::layer {

Helper::Helper(StdioChannel& channel, WaylandOutputs& outputs) : channel_(channel), outputs_(outputs) {
  if (outputs_.has_layer_shell()) {
    overlay_ = std::make_unique<OverlaySurface>();
    pointer_ = std::make_unique<PointerSurface>();
    connect(overlay_.get(), &OverlaySurface::shown, this, [this](bool up) { channel_.send(encode_overlay(up)); });
    connect(overlay_.get(), &OverlaySurface::failed, this,
            [this](const QString& message) { channel_.send(encode_error(message.toStdString())); });
    connect(pointer_.get(), &PointerSurface::pointer, this,
            [this](const PointerReport& report) { channel_.send(encode_pointer(report)); });
    connect(pointer_.get(), &PointerSurface::gone, this, [this] { channel_.send(encode_pointer_gone()); });
  }
  connect(&channel_, &StdioChannel::line, this, &Helper::on_line);
  connect(&channel_, &StdioChannel::oversized, this,
          [this] { channel_.send(encode_error("malformed line: longer than 1 MiB, dropped")); });
  // Queued, so quit runs after the channel's emission of closed has returned, not inside it.
  connect(&channel_, &StdioChannel::closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  connect(&outputs_, &WaylandOutputs::changed, this, [this] { channel_.send(encode_outputs(outputs_.outputs())); });
  connect(&outputs_, &WaylandOutputs::lost, this, [this](const QString& reason) {
    // The reason goes out before the exit, so the main process learns why the helper ended with
    // status 1.
    channel_.send(encode_error(reason.toStdString()));
    QCoreApplication::exit(1);
  });
}

Helper::~Helper() = default;

void Helper::start() {
  channel_.send(encode_ready(outputs_.has_layer_shell()));
  channel_.send(encode_outputs(outputs_.outputs()));
}

void Helper::on_line(const std::string& text) {
  auto parsed = parse_command(text);
  if (!parsed) {
    channel_.send(encode_error(parsed.error()));
    return;
  }
  // if constexpr picks one branch per variant alternative at compile time. An event with no
  // overlay is dropped without an answer, unlike overlay and pointer commands.
  std::visit(
      [this](const auto& command) {
        using T = std::decay_t<decltype(command)>;
        if constexpr (std::is_same_v<T, OverlayCommand>) {
          overlay(command);
        } else if constexpr (std::is_same_v<T, EventCommand>) {
          if (overlay_) overlay_->deliver(command);
        } else if constexpr (std::is_same_v<T, PointerCommand>) {
          pointer(command);
        } else if constexpr (std::is_same_v<T, QuitCommand>) {
          QCoreApplication::quit();
        }
      },
      parsed.value());
}

void Helper::overlay(const OverlayCommand& command) {
  if (!overlay_) {
    channel_.send(encode_error("overlay: the compositor offers no layer shell"));
    return;
  }
  if (!command.show) {
    overlay_->hide_surface();
    // Hiding is reported at once, while showing is reported later through the surface's shown
    // signal.
    channel_.send(encode_overlay(false));
    return;
  }
  const auto list = outputs_.outputs();
  std::string name = command.output;
  const bool known =
      std::any_of(list.begin(), list.end(), [&](const OutputInfo& output) { return output.name == name; });
  // An unknown output falls back to the first listed one, e.g. asking for "eDP-1" among "DP-1" and
  // "HDMI-A-1" shows on "DP-1". An empty list leaves an empty name.
  if (!known) name = list.empty() ? std::string() : list.front().name;
  overlay_->show_on(screen_named(name));
}

void Helper::pointer(const PointerCommand& command) {
  if (!pointer_) {
    channel_.send(encode_error("pointer: the compositor offers no layer shell"));
    return;
  }
  // No rect means hide, with no reply.
  if (!command.rect) {
    pointer_->hide_surface();
    return;
  }
  const auto placed = place_pointer(*command.rect, outputs_.outputs());
  if (!placed) {
    pointer_->hide_surface();
    channel_.send(encode_error("pointer: the area lies on no output"));
    return;
  }
  // Passes the area and the output's corner exactly as place_pointer computed them.
  pointer_->show_over(screen_named(placed->output), QRect(placed->x, placed->y, placed->w, placed->h),
                      QPoint(placed->output_x, placed->output_y));
}

// Qt's screen for an output: by name (Qt reads xdg-output names too), else
// by the output's logical corner.
QScreen* Helper::screen_named(const std::string& name) const {
  const QString wanted = QString::fromStdString(name);
  for (QScreen* screen : QGuiApplication::screens())
    if (screen->name() == wanted) return screen;
  // Second pass: a Qt screen whose top-left equals the output's logical position, truncated to
  // int. A null result leaves the output choice to make_layer_window's caller and the compositor.
  for (const auto& output : outputs_.outputs()) {
    if (output.name != name) continue;
    for (QScreen* screen : QGuiApplication::screens())
      if (screen->geometry().topLeft() == QPoint(int(output.x), int(output.y))) return screen;
  }
  log_warning("no Qt screen for output \"" + wanted + "\"; the compositor chooses");
  return nullptr;
}

}  // namespace vantelo::layer
