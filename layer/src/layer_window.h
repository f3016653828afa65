#pragma once
// What both surfaces share: turning a Qt window into a layer surface on the
// overlay layer that never takes the keyboard, and the input region of the
// wl_surface under a Qt window.
#include <QMargins>

class QScreen;
class QWindow;

namespace vantelo::layer {

enum class Anchoring { whole_output, top_left };

// Before each show: the layer surface is made as the window is shown, from
// these properties. The exclusive zone is -1 either way, so no panel's zone
// moves the surface and it reserves none.
void make_layer_window(QWindow* window, Anchoring anchoring, QScreen* screen, const QMargins& margins);

// An empty input region: pointer and touch input goes to whatever lies below.
// Qt 5's Wayland platform ignores Qt::WindowTransparentForInput, so it is set
// on the wl_surface itself. Only after the window is shown: Qt makes a new
// wl_surface each time the window is shown. False when the window has no
// Wayland surface.
bool clear_input_region(QWindow* window);

}  // namespace vantelo::layer
