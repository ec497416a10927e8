#pragma once
// The sampler's and blends' kernels (affine_blit.cpp), private to
// engine/render. One table per instruction set, each in its own file
// (blit_kernels_portable.cpp, _x86.cpp for SSE2 and AVX2+FMA, _neon.cpp),
// chosen from SimdActive() at every call, so a test's ScopedSimdLevel takes
// effect at once. The portable table is compiled on every target.
//
// Pixels are RGBA bytes, straight alpha, read as little-endian words (R in
// the low byte). Every table's blends give the portable one's bytes. Its
// bilinear runs are held to the same reference as the portable ones
// (tests/render/affine_blit_test.cpp); against the portable bytes the SSE2
// runs (another rounding order) are within 2 steps and the AVX2 ones (float,
// rounded once) within 3 in colour as shown, NEON's are the same bytes.
#include <cstddef>
#include <cstdint>

namespace eng::blit {

// Sample positions step in 16.16 fixed point along a row.
constexpr int kFracBits = 16;

// What one bilinear sample reads: the block, its size, its edge rule and
// the modulation.
struct Taps {
  const uint8_t* base;  // the block's top-left texel
  std::ptrdiff_t stride;
  int sw, sh;
  bool clamp;  // edge texels reach to the block's edge; else texels past it are transparent
  uint32_t mr, mg, mb, ma;
};

// `n` target pixels from `px` on, sampled from (s, t) stepping by (ds, dt)
// (16.16 texel coordinates already moved half a texel, so taps sit on texel
// centres): premultiplied bilinear, back to straight colour, modulated
// (kModulate), stored or blended over the target (kOver). Samples off the
// block leave their pixel alone.
using BilinearRun = void (*)(const Taps& k, int n, int32_t s, int32_t t, int32_t ds, int32_t dt, uint8_t* px);

struct Kernels {
  BilinearRun bilinearRun[2][2];  // [modulate][over]
  // `n` target pixels each blended with the one layer pixel p (straight alpha).
  void (*blendRun)(uint8_t* px, int n, uint32_t p);
  // One row of a 1:1 copy: w texels times mod / 255 (truncated), blended over w target pixels.
  void (*blendCopyRow)(const uint8_t* src, uint8_t* dst, int w, const uint8_t mod[4]);
  // The run samples several pixels at once: faster than the column path for
  // upright copies unless these are magnified (texels per pixel under 0.5).
  bool wideBilinear;
};

const Kernels& PortableKernels();
// Null where this build has no such table (x86 tables on arm64 and back).
const Kernels* Sse2Kernels();
const Kernels* Avx2Kernels();
const Kernels* NeonKernels();
// The table SimdActive() names.
const Kernels& ActiveKernels();

}  // namespace eng::blit
