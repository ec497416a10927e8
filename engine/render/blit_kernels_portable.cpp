// The sampler's and blends' kernels in plain C++: what a processor without
// a vector table runs, and the reference every other table is tested against.
#include "engine/core/simd.h"
#include "engine/render/blit_pixel.h"

namespace eng::blit {

namespace {
const Kernels kPortable = {
    {{BilinearRunOf<LerpMix, false, false>, BilinearRunOf<LerpMix, false, true>},
     {BilinearRunOf<LerpMix, true, false>, BilinearRunOf<LerpMix, true, true>}},
    BlendRunScalar,
    BlendCopyScalar,
    false,
};
}  // namespace

// 255 * 65536 / a, rounded (0 for a = 0).
const uint32_t kReciprocal[256] = {
#define R(a) ((a) ? (255u * 65536u + (a) / 2) / ((a) ? (a) : 1) : 0u)
#define R4(a) R(a), R(a + 1), R(a + 2), R(a + 3)
#define R16(a) R4(a), R4(a + 4), R4(a + 8), R4(a + 12)
    R16(0), R16(16), R16(32), R16(48), R16(64), R16(80), R16(96), R16(112),
    R16(128), R16(144), R16(160), R16(176), R16(192), R16(208), R16(224), R16(240),
#undef R16
#undef R4
#undef R
};

const Kernels& PortableKernels() { return kPortable; }

const Kernels& ActiveKernels() {
  return PickKernels(SimdActive(), kPortable, Sse2Kernels(), Avx2Kernels(), NeonKernels());
}

}  // namespace eng::blit
