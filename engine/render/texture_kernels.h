#pragma once
// Texture block reads and writes (texture.cpp): float colours to RGBA bytes
// and back, one table per instruction set in its own file
// (texture_kernels_portable.cpp, _x86.cpp, _neon.cpp), chosen from
// SimdActive() at each call. Every table gives the portable one's bytes and
// floats exactly: byte = round-to-nearest-even(clamp01(c) * 255), NaN gives
// 0; float = byte / 255 (times the float 1 / 255).
#include <cstdint>

namespace eng::texel {

struct Kernels {
  void (*colorsToBytes)(const float* rgba, uint8_t* dst, int n);  // n pixels of four floats
  void (*bytesToColors)(const uint8_t* src, float* rgba, int n);
};

const Kernels& PortableKernels();
const Kernels* Sse2Kernels();  // null where not built
const Kernels* NeonKernels();
const Kernels& ActiveKernels();

}  // namespace eng::texel
