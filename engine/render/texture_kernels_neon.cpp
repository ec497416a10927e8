// Texture block conversions with NEON (every arm64 core), four pixels a
// step; the tails go through the portable table (texture_kernels.h).
#include "engine/render/texture_kernels.h"

#if defined(__aarch64__) && defined(__ARM_NEON)
#include <arm_neon.h>
#define ENG_TEXEL_NEON 1
#endif

namespace eng::texel {

#if defined(ENG_TEXEL_NEON)
namespace {

// Each step turns 16 floats into 16 bytes, one quantize() call per pixel: a channel of 0.5 becomes
// 127.5 and rounds to 128. With n = 10, two steps cover 8 pixels and the portable kernel does the
// last 2.
void ColorsToBytesNeon(const float* f, uint8_t* dst, int n) {
  const float32x4_t zero = vdupq_n_f32(0.0f), one = vdupq_n_f32(1.0f), scale = vdupq_n_f32(255.0f);
  auto quantize = [&](const float* p) {
    float32x4_t v = vld1q_f32(p);
    v = vbslq_f32(vcgtq_f32(v, zero), v, zero);  // NaN compares false: 0
    v = vminq_f32(v, one);
    return vcvtnq_u32_f32(vmulq_f32(v, scale));  // round to nearest, ties to even
  };
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const float* p = f + 4 * i;
    // vmovn keeps the low half of each lane without saturating, so it relies on quantize() having
    // held the values to 0..255.
    const uint16x8_t a = vcombine_u16(vmovn_u32(quantize(p)), vmovn_u32(quantize(p + 4)));
    const uint16x8_t b = vcombine_u16(vmovn_u32(quantize(p + 8)), vmovn_u32(quantize(p + 12)));
    vst1q_u8(dst + 4 * i, vcombine_u8(vmovn_u16(a), vmovn_u16(b)));
  }
  PortableKernels().colorsToBytes(f + 4 * i, dst + 4 * i, n - i);
}

// Bytes are widened to 16 and then 32 bits before the float conversion, and multiplied by the same
// 1 / 255 constant as in the portable kernel, so the floats match it exactly.
void BytesToColorsNeon(const uint8_t* src, float* f, int n) {
  const float32x4_t inv = vdupq_n_f32(1.0f / 255.0f);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const uint8x16_t b = vld1q_u8(src + 4 * i);
    const uint16x8_t lo = vmovl_u8(vget_low_u8(b)), hi = vmovl_u8(vget_high_u8(b));
    float* p = f + 4 * i;
    vst1q_f32(p, vmulq_f32(vcvtq_f32_u32(vmovl_u16(vget_low_u16(lo))), inv));
    vst1q_f32(p + 4, vmulq_f32(vcvtq_f32_u32(vmovl_u16(vget_high_u16(lo))), inv));
    vst1q_f32(p + 8, vmulq_f32(vcvtq_f32_u32(vmovl_u16(vget_low_u16(hi))), inv));
    vst1q_f32(p + 12, vmulq_f32(vcvtq_f32_u32(vmovl_u16(vget_high_u16(hi))), inv));
  }
  PortableKernels().bytesToColors(src + 4 * i, f + 4 * i, n - i);
}

const Kernels kNeon = {ColorsToBytesNeon, BytesToColorsNeon};

}  // namespace
#endif

const Kernels* NeonKernels() {
#if defined(ENG_TEXEL_NEON)
  return &kNeon;
#else
  return nullptr;
#endif
}

}  // namespace eng::texel
