#pragma once
// Whether the windows are drawn with OpenGL or in software.
//
// On a machine without a graphics driver, OpenGL is Mesa's software
// rasteriser (llvmpipe). Compositing the full-screen translucent overlay
// through it at 60 frames a second takes most of a core and holds up the UI
// thread, so a pointer move reaches the guest's screen after 100 ms and more;
// Qt's and Chromium's own software paths draw the same picture several times
// faster there. With a real driver, OpenGL stays.
#include <optional>
#include <string>
#include <string_view>

namespace vantelo {

// True for the renderer names (GL_RENDERER) of OpenGL done on the CPU.
bool is_software_renderer(std::string_view gl_renderer);

struct SoftwareRendering {
  std::string quick_backend;   // for QT_QUICK_BACKEND
  std::string chromium_flags;  // for QTWEBENGINE_CHROMIUM_FLAGS, keeping the ones already set
  std::string reason;          // for the log
};

// What to set to draw in software, or nothing to leave things as they are.
// `gl_renderer` is empty when no OpenGL context could be made. A
// QT_QUICK_BACKEND already set is the user's own choice and is left alone.
std::optional<SoftwareRendering> choose_software_rendering(std::string_view gl_renderer,
                                                           std::optional<std::string_view> quick_backend,
                                                           std::string_view chromium_flags);

}  // namespace vantelo
