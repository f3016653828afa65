#include "platform/platform.h"

namespace vantelo::platform {
namespace {

class X11Platform final : public Platform {
 public:
  void apply_overlay_level(std::uintptr_t) override {}
};

}  // namespace

std::unique_ptr<Platform> create_platform() { return std::make_unique<X11Platform>(); }

}  // namespace vantelo::platform
