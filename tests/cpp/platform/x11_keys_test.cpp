// GoogleTest first: the X headers define macros (Bool, None) that its names use.
#include <gtest/gtest.h>

#include "platform/linux/x11_keys.h"

namespace vantelo::platform::x11 {
namespace {

struct VariantCase {
  const char* what;
  unsigned modifiers;
  unsigned numlock;
  std::vector<unsigned> expected;
};

// Each set once: the list is what gets grabbed and, later, exactly what gets released.
TEST(LockVariants, EveryLockStateOfTheModifiersOnce) {
  const unsigned alt_shift = Mod1Mask | ShiftMask;
  const VariantCase cases[] = {
      {"NumLock on Mod2",
       alt_shift,
       Mod2Mask,
       {alt_shift, alt_shift | LockMask, alt_shift | Mod2Mask, alt_shift | Mod2Mask | LockMask}},
      {"NumLock on Mod3",
       alt_shift,
       Mod3Mask,
       {alt_shift, alt_shift | LockMask, alt_shift | Mod3Mask, alt_shift | Mod3Mask | LockMask}},
      {"no NumLock key", alt_shift, 0, {alt_shift, alt_shift | LockMask}},
      {"NumLock on a modifier of the shortcut", Mod4Mask, Mod4Mask, {Mod4Mask, Mod4Mask | LockMask}},
      {"no modifiers", 0, Mod2Mask, {0, LockMask, Mod2Mask, Mod2Mask | LockMask}},
  };
  for (const auto& c : cases) EXPECT_EQ(lock_variants(c.modifiers, c.numlock), c.expected) << c.what;
}

}  // namespace
}  // namespace vantelo::platform::x11
