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

TEST(SimdTest, PickKernelsFallsBackToTheNearestTableBelow) {
  struct Table {
    const char* name;
  };
  const Table portable{"portable"}, sse2{"sse2"}, avx2{"avx2"}, neon{"neon"};
  // Whatever the level, the table picked is one this machine runs.
  const struct {
    SimdLevel level;
    const Table* sse2;
    const Table* avx2;
    const char* want;  // when the level's own instruction set is here
  } cases[] = {
      {SimdLevel::Portable, &sse2, &avx2, "portable"},
      {SimdLevel::Sse2, &sse2, &avx2, "sse2"},
      {SimdLevel::Avx2, &sse2, &avx2, "avx2"},
      {SimdLevel::Avx2, &sse2, nullptr, "sse2"},  // a facility with no AVX2 table
      {SimdLevel::Sse2, nullptr, nullptr, "portable"},
      {SimdLevel::Neon, nullptr, nullptr, "neon"},
  };
  for (const auto& c : cases) {
    const Table& got = PickKernels(c.level, portable, c.sse2, c.avx2, &neon);
    if (SimdSupported(c.level)) {
      EXPECT_STREQ(got.name, c.want) << SimdName(c.level);
    } else {
      EXPECT_TRUE(&got == &portable || (&got == c.sse2 && SimdSupported(SimdLevel::Sse2))) << SimdName(c.level);
    }
  }
}

}  // namespace
}  // namespace eng
