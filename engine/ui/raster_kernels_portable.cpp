// The batch rasteriser's texel kernel in plain C++ (raster_kernels.h).
#include "engine/core/simd.h"
#include "engine/ui/raster_kernels.h"

namespace eng::ui::raster {

namespace {

uint32_t Channel(const uint8_t* p00, const uint8_t* p10, const uint8_t* p01, const uint8_t* p11, uint32_t tx,
                 uint32_t ty, int k) {
  const uint32_t lo = p00[k] * (256 - tx) + p10[k] * tx;
  const uint32_t hi = p01[k] * (256 - tx) + p11[k] * tx;
  return (lo * (256 - ty) + hi * ty + 32768) >> 16;
}

uint32_t Sample(const uint8_t* p00, const uint8_t* p10, const uint8_t* p01, const uint8_t* p11, uint32_t tx,
                uint32_t ty) {
  return Channel(p00, p10, p01, p11, tx, ty, 0) | Channel(p00, p10, p01, p11, tx, ty, 1) << 8 |
         Channel(p00, p10, p01, p11, tx, ty, 2) << 16 | Channel(p00, p10, p01, p11, tx, ty, 3) << 24;
}

const Kernels kPortable = {Sample};

}  // namespace

const Kernels& PortableKernels() { return kPortable; }

// No AVX2 table: one pixel's four taps fill an SSE2 register.
const Kernels& ActiveKernels() { return PickKernels(SimdActive(), kPortable, Sse2Kernels(), nullptr, NeonKernels()); }

}  // namespace eng::ui::raster
