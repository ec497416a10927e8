// The sampler's and blends' kernels for arm64 (every arm64 core has NEON):
// the four taps of a sample blended at once, with the portable rounding (along
// the row, then down), and the blends four pixels at a time; each gives the
// portable table's pixels exactly.
#include "engine/render/blit_pixel.h"

#if defined(__aarch64__) && defined(__ARM_NEON)
#include <arm_neon.h>
#define ENG_BLIT_NEON 1
#endif

namespace eng::blit {

#if defined(ENG_BLIT_NEON)
namespace {

inline uint8x8_t Pair(uint32_t a, uint32_t b) {
  return vreinterpret_u8_u32(vset_lane_u32(b, vdup_n_u32(a), 1));
}

// LerpMix's arithmetic on all channels at once: (a (256 - f) + b f + 128) >> 8
// along both rows, then the same down the column.
struct NeonMix {
  uint32_t operator()(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, uint32_t fx, uint32_t fy) const {
    const uint16x8_t left = vmovl_u8(Pair(p00, p01)), right = vmovl_u8(Pair(p10, p11));
    uint16x8_t h = vmlaq_n_u16(vmulq_n_u16(left, static_cast<uint16_t>(256 - fx)), right, static_cast<uint16_t>(fx));
    h = vshrq_n_u16(vaddq_u16(h, vdupq_n_u16(128)), 8);  // [top row | bottom row]
    uint16x4_t v = vmla_n_u16(vmul_n_u16(vget_low_u16(h), static_cast<uint16_t>(256 - fy)), vget_high_u16(h),
                              static_cast<uint16_t>(fy));
    v = vshr_n_u16(vadd_u16(v, vdup_n_u16(128)), 8);
    return vget_lane_u32(vreinterpret_u32_u8(vmovn_u16(vcombine_u16(v, v))), 0);
  }
};

// (x + (x >> 8)) >> 8 with x already holding the + 128: Div255 on 16-bit lanes.
inline uint16x8_t Div255(uint16x8_t x) { return vshrq_n_u16(vaddq_u16(x, vshrq_n_u16(x, 8)), 8); }

void BlendRunNeon(uint8_t* px, int n, uint32_t p) {
  const uint32_t a = p >> 24;
  // The source with alpha read as 255, times a (plus the rounding); the
  // target's weight 255 - a.
  const uint16x8_t src = vmovl_u8(vreinterpret_u8_u32(vdup_n_u32(p | 0xFF000000u)));
  const uint16x8_t srcA = vaddq_u16(vmulq_n_u16(src, static_cast<uint16_t>(a)), vdupq_n_u16(128));
  const uint16_t k = static_cast<uint16_t>(255 - a);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const uint8x16_t d = vld1q_u8(px + 4 * i);
    const uint16x8_t lo = Div255(vmlaq_n_u16(srcA, vmovl_u8(vget_low_u8(d)), k));
    const uint16x8_t hi = Div255(vmlaq_n_u16(srcA, vmovl_u8(vget_high_u8(d)), k));
    vst1q_u8(px + 4 * i, vcombine_u8(vmovn_u16(lo), vmovn_u16(hi)));
  }
  BlendRunScalar(px + 4 * i, n - i, p);
}

void BlendCopyRowNeon(const uint8_t* s, uint8_t* d, int w, const uint8_t mod[4]) {
  const bool modulate = mod[0] != 255 || mod[1] != 255 || mod[2] != 255 || mod[3] != 255;
  const uint16x4_t m4 = {mod[0], mod[1], mod[2], mod[3]};
  const uint16x8_t m16 = vcombine_u16(m4, m4), k255 = vdupq_n_u16(255), round = vdupq_n_u16(128);
  const uint16x4_t alpha4 = {0, 0, 0, 0xFFFF};
  const uint16x8_t alphaLane = vcombine_u16(alpha4, alpha4);
  // Two pixels as 16-bit channels: modulated (x / 255 truncated), then
  // blended over two target pixels (the alpha lane: 255 a + da (255 - a)).
  auto two = [&](uint16x8_t sp, uint16x8_t dp) {
    if (modulate) {
      const uint16x8_t x = vmulq_u16(sp, m16);
      sp = vshrq_n_u16(vaddq_u16(vaddq_u16(x, vdupq_n_u16(1)), vshrq_n_u16(x, 8)), 8);
    }
    const uint16x8_t a = vcombine_u16(vdup_lane_u16(vget_low_u16(sp), 3), vdup_lane_u16(vget_high_u16(sp), 3));
    const uint16x8_t c = vbslq_u16(alphaLane, k255, sp);
    return Div255(vaddq_u16(vmlaq_u16(vmulq_u16(c, a), dp, vsubq_u16(k255, a)), round));
  };
  int i = 0;
  for (; i + 4 <= w; i += 4) {
    const uint8x16_t sp = vld1q_u8(s + 4 * i);
    const uint32x4_t alpha = vshrq_n_u32(vreinterpretq_u32_u8(sp), 24);
    if (vmaxvq_u32(alpha) == 0) continue;  // four transparent texels: nothing to blend
    if (!modulate && vminvq_u32(alpha) == 255) {
      vst1q_u8(d + 4 * i, sp);  // four opaque texels
      continue;
    }
    const uint8x16_t dp = vld1q_u8(d + 4 * i);
    const uint16x8_t lo = two(vmovl_u8(vget_low_u8(sp)), vmovl_u8(vget_low_u8(dp)));
    const uint16x8_t hi = two(vmovl_u8(vget_high_u8(sp)), vmovl_u8(vget_high_u8(dp)));
    vst1q_u8(d + 4 * i, vcombine_u8(vmovn_u16(lo), vmovn_u16(hi)));
  }
  BlendCopyScalar(s + 4 * i, d + 4 * i, w - i, mod);
}

const Kernels kNeon = {
    {{BilinearRunOf<NeonMix, false, false>, BilinearRunOf<NeonMix, false, true>},
     {BilinearRunOf<NeonMix, true, false>, BilinearRunOf<NeonMix, true, true>}},
    BlendRunNeon,
    BlendCopyRowNeon,
    false,
};

}  // namespace
#endif

const Kernels* NeonKernels() {
#if defined(ENG_BLIT_NEON)
  return &kNeon;
#else
  return nullptr;
#endif
}

}  // namespace eng::blit
