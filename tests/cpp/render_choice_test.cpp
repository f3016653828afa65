/*
 * Tests spotting OpenGL drawn on the CPU from the renderer string, and the resulting choice to
 * move Qt Quick and Chromium to their software paths. choose_software_rendering takes the
 * renderer, the user's own backend setting if any, and the current Chromium flags. It returns
 * nothing when no switch is wanted.
 */
#include "core/render_choice.h"

#include <gtest/gtest.h>

namespace vantelo {
namespace {

// llvmpipe, softpipe, SwiftShader and "Software Rasterizer" count as software. Hardware drivers do
// not, even when their string mentions LLVM; neither does an empty string.
TEST(RenderChoice, KnowsOpenGLDoneOnTheCpu) {
  const struct {
    const char* renderer;
    bool software;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"Mesa softpipe", true},
      {"Google SwiftShader", true},
      {"Software Rasterizer", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
      {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_software_renderer(c.renderer), c.software) << c.renderer;
}

// --disable-gpu is appended after a space and not added again when already present. The reason
// names the renderer.
TEST(RenderChoice, SoftwareGlSwitchesQtAndChromiumToTheirOwnSoftwarePaths) {
  const struct {
    const char* flags_before;
    const char* flags_after;
  } cases[] = {
      {"", "--disable-gpu"},
      {"--blink-settings=preferredColorScheme=0", "--blink-settings=preferredColorScheme=0 --disable-gpu"},
      {"--disable-gpu --foo", "--disable-gpu --foo"},
  };
  for (const auto& c : cases) {
    const auto choice = choose_software_rendering("llvmpipe (LLVM 15.0.6, 256 bits)", std::nullopt, c.flags_before);
    ASSERT_TRUE(choice.has_value()) << c.flags_before;
    EXPECT_EQ(choice->quick_backend, "software");
    EXPECT_EQ(choice->chromium_flags, c.flags_after);
    EXPECT_NE(choice->reason.find("llvmpipe"), std::string::npos);
  }
}

TEST(RenderChoice, LeavesAloneRealDriversMissingContextsAndTheUsersOwnChoice) {
  // A hardware renderer, or an empty string as when no context exists, gives no choice.
  EXPECT_FALSE(choose_software_rendering("Mesa Intel(R) UHD Graphics 620", std::nullopt, ""));
  EXPECT_FALSE(choose_software_rendering("", std::nullopt, ""));
  // A set backend such as "rhi" is the user's choice and is left alone.
  EXPECT_FALSE(choose_software_rendering("llvmpipe (LLVM 15.0.6, 256 bits)", std::string_view("rhi"), ""));
  // Set but empty counts as not set, as Qt reads it.
  EXPECT_TRUE(choose_software_rendering("llvmpipe (LLVM 15.0.6, 256 bits)", std::string_view(""), ""));
}

}  // namespace
}  // namespace vantelo
