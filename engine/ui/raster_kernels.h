#pragma once
// The batch rasteriser's texel kernel (batch_raster.cpp): one bilinear
// sample of all four channels from its four taps, one table per instruction
// set in its own file (raster_kernels_portable.cpp, _x86.cpp, _neon.cpp),
// chosen from SimdActive() once per batch. Weights tx, ty are in 1/256
// along the row and down; the result is packed as the texture holds it (R
// in the low byte). Portable and NEON round once, (lo (256 - ty) + hi ty +
// 32768) >> 16 per channel; SSE2 rounds the row lerps to bytes first, within
// a step of them.
#include <cstdint>

namespace eng::ui::raster {

using SampleFn = uint32_t (*)(const uint8_t* p00, const uint8_t* p10, const uint8_t* p01, const uint8_t* p11,
                              uint32_t tx, uint32_t ty);

struct Kernels {
  SampleFn sample;
};

const Kernels& PortableKernels();
const Kernels* Sse2Kernels();  // null where not built
const Kernels* NeonKernels();
const Kernels& ActiveKernels();

}  // namespace eng::ui::raster
