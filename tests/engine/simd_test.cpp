#include "engine/core/simd.h"

#include <gtest/gtest.h>

namespace eng {
namespace {

TEST(SimdTest, TheActiveLevelIsOneThisMachineRunsAndTestsCanLowerIt) {
  EXPECT_TRUE(SimdSupported(SimdLevel::Portable));
  EXPECT_TRUE(SimdSupported(SimdActive()));
  EXPECT_TRUE(SimdSupported(SimdBest()));
  {
    ScopedSimdLevel portable(SimdLevel::Portable);
    EXPECT_EQ(SimdActive(), SimdLevel::Portable);
  }
  // A level the machine lacks clamps to one it has, never above the best.
  const SimdLevel foreign =
#if defined(__aarch64__)
      SimdLevel::Avx2;
#else
      SimdLevel::Neon;
#endif
  ScopedSimdLevel clamped(foreign);
  EXPECT_TRUE(SimdSupported(SimdActive()));
  EXPECT_NE(SimdActive(), foreign);
}

TEST(SimdTest, NamesMatchTheRunSwitchValues) {
  const struct {
    SimdLevel level;
    const char* name;
  } cases[] = {{SimdLevel::Portable, "portable"}, {SimdLevel::Sse2, "sse2"}, {SimdLevel::Avx2, "avx2"},
               {SimdLevel::Neon, "neon"}};
  for (const auto& c : cases) EXPECT_STREQ(SimdName(c.level), c.name);
}

}  // namespace
}  // namespace eng
