/*
 * Turns a Qt window into a layer-shell surface through LayerShellQt, and empties the input region
 * of its wl_surface through Qt's native interface and raw Wayland calls. make_layer_window only
 * sets properties, so it must precede show. clear_input_region acts on the surface that show
 * created.
 */
#include "layer_window.h"

#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>
#include <LayerShellQt/Window>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace vantelo::layer {

void make_layer_window(QWindow* window, Anchoring anchoring, QScreen* screen, const QMargins& margins) {
  using LayerWindow = LayerShellQt::Window;
  LayerWindow* layer = LayerWindow::get(window);
  layer->setLayer(LayerWindow::LayerOverlay);
  layer->setScope("vantelo");
  layer->setKeyboardInteractivity(LayerWindow::KeyboardInteractivityNone);
  layer->setExclusiveZone(-1);
  if (anchoring == Anchoring::whole_output) {
    layer->setAnchors(LayerWindow::Anchors(LayerWindow::AnchorTop | LayerWindow::AnchorBottom |
                                           LayerWindow::AnchorLeft | LayerWindow::AnchorRight));
  } else {
    // With only top and left anchored, the margins place the surface measured from the output's
    // top-left corner.
    layer->setAnchors(LayerWindow::Anchors(LayerWindow::AnchorTop | LayerWindow::AnchorLeft));
  }
  layer->setMargins(margins);
  // A null screen leaves the desired output unset, so the compositor picks one.
  if (screen != nullptr) {
    window->setScreen(screen);
    layer->setDesiredOutput(screen);
  }
}

bool clear_input_region(QWindow* window) {
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  if (native == nullptr) return false;
  auto* surface = static_cast<wl_surface*>(native->nativeResourceForWindow("surface", window));
  auto* compositor = static_cast<wl_compositor*>(native->nativeResourceForIntegration("compositor"));
  // Either resource may be null, and then the surface is left untouched.
  if (surface == nullptr || compositor == nullptr) return false;
  // A new region is empty, so setting it clears all input. Wayland copies the region's content on
  // set, so it may be destroyed at once.
  wl_region* region = wl_compositor_create_region(compositor);
  wl_surface_set_input_region(surface, region);
  wl_region_destroy(region);
  // Input regions are applied on the surface's next commit, which Qt makes
  // with the first frame; nothing is mapped before it.
  return true;
}

}  // namespace vantelo::layer
