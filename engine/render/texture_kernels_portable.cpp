// Texture block conversions in plain C++ (texture_kernels.h).
#include <cmath>

#include "engine/core/simd.h"
#include "engine/render/texture_kernels.h"

namespace eng::texel {

namespace {

inline uint8_t ToByte(float c) {
  c = c > 0.0f ? c : 0.0f;  // NaN fails the comparison and becomes 0
  c = c < 1.0f ? c : 1.0f;
  return static_cast<uint8_t>(std::lrintf(c * 255.0f));
}

void ColorsToBytes(const float* f, uint8_t* dst, int n) {
  for (int i = 0; i < 4 * n; ++i) dst[i] = ToByte(f[i]);
}

void BytesToColors(const uint8_t* src, float* f, int n) {
  for (int i = 0; i < 4 * n; ++i) f[i] = static_cast<float>(src[i]) * (1.0f / 255.0f);
}

const Kernels kPortable = {ColorsToBytes, BytesToColors};

}  // namespace

const Kernels& PortableKernels() { return kPortable; }

// No AVX2 table: SSE2's four pixels a step are bound by memory.
const Kernels& ActiveKernels() { return PickKernels(SimdActive(), kPortable, Sse2Kernels(), nullptr, NeonKernels()); }

}  // namespace eng::texel
