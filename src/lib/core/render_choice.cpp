/*
 * Decides from the OpenGL renderer name and the current environment values whether to switch to
 * software drawing. is_software_renderer looks for known CPU renderer names anywhere in the name,
 * ignoring case. choose_software_rendering adds the user's backend setting to that answer and
 * builds the Chromium flags to set.
 */
#include "core/render_choice.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace vantelo {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char keeps tolower defined for bytes above 0x7f.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

}  // namespace

bool is_software_renderer(std::string_view gl_renderer) {
  static constexpr std::array<std::string_view, 4> kSoftware = {"llvmpipe", "softpipe", "swiftshader",
                                                                 "software rasterizer"};
  const std::string name = lower(gl_renderer);
  return std::any_of(kSoftware.begin(), kSoftware.end(),
                     [&](std::string_view marker) { return name.find(marker) != std::string::npos; });
}

std::optional<SoftwareRendering> choose_software_rendering(std::string_view gl_renderer,
                                                           std::optional<std::string_view> quick_backend,
                                                           std::string_view chromium_flags) {
  // A QT_QUICK_BACKEND that is set but empty counts as not set.
  if (quick_backend.has_value() && !quick_backend->empty()) return std::nullopt;
  // No context at all: Qt falls back on its own; only a working software GL is replaced.
  if (gl_renderer.empty() || !is_software_renderer(gl_renderer)) return std::nullopt;
  std::string flags(chromium_flags);
  // "--disable-gpu" is added after a space when other flags exist, so "--foo" becomes "--foo
  // --disable-gpu". Flags that already contain it are kept unchanged.
  if (flags.find("--disable-gpu") == std::string::npos) flags += flags.empty() ? "--disable-gpu" : " --disable-gpu";
  return SoftwareRendering{"software", flags, "OpenGL here is " + std::string(gl_renderer) + ", done on the CPU"};
}

}  // namespace vantelo
