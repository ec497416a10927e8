#pragma once
// The kernel levels this build and processor run (engine/core/simd.h), for
// tests that hold every table to the same reference: portable first, then
// SSE2 and AVX2 on x86, NEON on arm64 (under qemu in the arm64 round).
#include <vector>

#include "engine/core/simd.h"

namespace testsupport {

inline std::vector<eng::SimdLevel> SimdLevelsHere() {
  std::vector<eng::SimdLevel> out;
  for (eng::SimdLevel l : {eng::SimdLevel::Portable, eng::SimdLevel::Sse2, eng::SimdLevel::Avx2, eng::SimdLevel::Neon})
    if (eng::SimdSupported(l)) out.push_back(l);
  return out;
}

}  // namespace testsupport
