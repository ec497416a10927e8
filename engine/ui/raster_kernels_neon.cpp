// The batch rasteriser's texel kernel with NEON (raster_kernels.h): all four
// channels of a sample at once in 32-bit lanes, rounded once as the portable
// kernel does (the same bytes).
#include "engine/ui/raster_kernels.h"

#include <cstring>

#if defined(__aarch64__) && defined(__ARM_NEON)
#include <arm_neon.h>
#define ENG_RASTER_NEON 1
#endif

namespace eng::ui::raster {

#if defined(ENG_RASTER_NEON)
namespace {

inline uint32x4_t Widen(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return vmovl_u16(vget_low_u16(vmovl_u8(vreinterpret_u8_u32(vdup_n_u32(v)))));
}

uint32_t SampleNeon(const uint8_t* p00, const uint8_t* p10, const uint8_t* p01, const uint8_t* p11, uint32_t tx,
                    uint32_t ty) {
  // lo, hi up to 255 * 256; lo (256 - ty) + hi ty up to 255 * 65536: fits 32 bits.
  const uint32x4_t lo = vmlaq_n_u32(vmulq_n_u32(Widen(p00), 256 - tx), Widen(p10), tx);
  const uint32x4_t hi = vmlaq_n_u32(vmulq_n_u32(Widen(p01), 256 - tx), Widen(p11), tx);
  const uint32x4_t v = vshrq_n_u32(vaddq_u32(vmlaq_n_u32(vmulq_n_u32(lo, 256 - ty), hi, ty), vdupq_n_u32(32768)), 16);
  const uint16x4_t h = vmovn_u32(v);
  return vget_lane_u32(vreinterpret_u32_u8(vmovn_u16(vcombine_u16(h, h))), 0);
}

const Kernels kNeon = {SampleNeon};

}  // namespace
#endif

const Kernels* NeonKernels() {
#if defined(ENG_RASTER_NEON)
  return &kNeon;
#else
  return nullptr;
#endif
}

}  // namespace eng::ui::raster
