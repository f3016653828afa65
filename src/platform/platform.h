#pragma once
// The narrow interface between the host and the operating system. One
// implementation per platform lives in a folder beside this file and is picked
// at link time through create_platform().
#include <cstdint>
#include <memory>

namespace vantelo::platform {

class Platform {
 public:
  virtual ~Platform() = default;

  // Keeps a shown window above every normal and full-screen window, on every
  // workspace, out of window cycling, taskbar and pager. `native_window` is the
  // window system's id for the window; the call is made on the UI thread after
  // every show.
  virtual void apply_overlay_level(std::uintptr_t native_window) = 0;
};

// The platform of this build. Never null.
std::unique_ptr<Platform> create_platform();

}  // namespace vantelo::platform
