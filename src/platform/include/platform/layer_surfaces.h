#pragma once
// Surfaces that another process draws for this program where an X window
// cannot do the job: on a Wayland desktop, the guest's overlay and the host's
// pointer surface live on the compositor's layer shell, which only a native
// Wayland client can reach. Rectangles are global screen points.
#include <optional>
#include <string_view>

#include "core/json.h"
#include "core/screen_units.h"

namespace vantelo::platform {

class LayerSurfaces {
 public:
  virtual ~LayerSurfaces() = default;

  // Whether the overlay is drawn on the layer shell rather than in the X
  // overlay window, as things stand now.
  virtual bool overlay_available() = 0;
  // Shows the overlay on the output under the middle of `area`.
  virtual void show_overlay(const PlainRect& area) = 0;
  // Hides it; harmless when hidden.
  virtual void hide_overlay() = 0;
  // Hands one of the overlay page's events to the layer overlay while it is
  // shown; false when it is not, and nothing was sent.
  virtual bool forward_overlay_event(std::string_view name, const Json& payload) = 0;
  // The area the host's pointer is read from while armed; nothing when
  // disarmed, which leaves the desktop untouched.
  virtual void set_pointer_area(const std::optional<PlainRect>& area) = 0;
};

}  // namespace vantelo::platform
