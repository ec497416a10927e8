// The painting kernels for arm64 (every core has NEON). Eight pixels a step,
// split into channel planes as they load (vld4): the coverage, the weights
// and each channel sit in 16-bit lanes, one lane a pixel. The same
// arithmetic as the portable table, so the same bytes.
#if defined(__aarch64__) && defined(__ARM_NEON)

#include <arm_neon.h>

#include <algorithm>
#include <cstring>

#include "engine/paint/paint_kernels_common.h"

namespace eng::paint {

namespace {

// x / 255 rounded, for x in 0..255 x 255: (x + 128 + ((x + 128) >> 8)) >> 8
// (no lane passes 65535 on the way).
inline uint16x8_t Div255x8(uint16x8_t x) {
  const uint16x8_t t = vaddq_u16(x, vdupq_n_u16(128));
  return vshrq_n_u16(vsraq_n_u16(t, t, 8), 8);
}

// Stamps' max into one row (PaintKernels::maxStampsRow) in blocks of 16:
// the max of the stamps overlapping a block (a sliding window over the
// sorted list), then one load and store of the row.
void MaxStampsRowNeon(const StampBatchRow& b, const StampOrigin* q, int n) {
  uint8_t* r = b.raw;
  int lo = 0, hi = 0;
  for (int bx = b.xs; bx < b.xe; bx += 16) {
    if (bx >= b.f0 && bx + 16 <= b.f1) {
      vst1q_u8(r + bx, vdupq_n_u8(255));
      continue;
    }
    while (lo < n && q[lo].x0 + b.bw <= bx) ++lo;
    while (hi < n && q[hi].x0 < bx + 16) ++hi;
    uint8x16_t acc = vdupq_n_u8(0);
    for (int j = lo; j < hi; ++j) {
      const unsigned sy = static_cast<unsigned>(b.y - q[j].y0);
      if (sy >= static_cast<unsigned>(b.bh)) continue;
      acc = vmaxq_u8(acc, vld1q_u8(b.stamp + static_cast<size_t>(sy) * b.stride + (bx - q[j].x0)));
    }
    const int len = std::min(16, b.xe - bx);
    if (len == 16) {
      vst1q_u8(r + bx, vmaxq_u8(vld1q_u8(r + bx), acc));
      continue;
    }
    uint8_t t[16];
    vst1q_u8(t, acc);
    for (int i = 0; i < len; ++i) r[bx + i] = std::max(r[bx + i], t[i]);
  }
}

void ScatterStampsNeon(uint8_t* acc, const uint8_t* srow, int sx0, int sw, const StampOrigin* q, int n, int w) {
  const int nb = ScatterBlocks(sw);
  for (int k = 0; k < n; ++k) {
    const int x = q[k].x0 + sx0;
    if (x + sw <= 0 || x >= w) continue;
    const int bx = x & ~(kRowChunk - 1);  // floor to a block (two's complement)
    const uint8_t* src = srow + (bx - q[k].x0);
    uint8_t* d = acc + bx;
    for (int i = 0; i < nb * kRowChunk; i += 16) vst1q_u8(d + i, vmaxq_u8(vld1q_u8(d + i), vld1q_u8(src + i)));
  }
}

void RaiseChunkNeon(const PaintRow& r, int c, const uint8_t* t, bool& rose, bool& full) {
  const int a = c * kRowChunk, len = std::min(kRowChunk, r.w - a);
  if (len != kRowChunk) {
    RaiseChunkBytes(r, c, t, rose, full);
    return;
  }
  const bool fullRun = a >= r.f0 && a + kRowChunk <= r.f1;
  uint8_t* raw = r.raw + a;
  const uint8x16_t o0 = vld1q_u8(raw), o1 = vld1q_u8(raw + 16);
  const uint8x16_t ones = vdupq_n_u8(255);
  const uint8x16_t n0 = fullRun ? ones : vmaxq_u8(o0, vld1q_u8(t));
  const uint8x16_t n1 = fullRun ? ones : vmaxq_u8(o1, vld1q_u8(t + 16));
  rose = vmaxvq_u8(vorrq_u8(veorq_u8(n0, o0), veorq_u8(n1, o1))) != 0;
  full = vminvq_u8(vandq_u8(n0, n1)) == 255;
  if (rose) {
    vst1q_u8(raw, n0);
    vst1q_u8(raw + 16, n1);
  }
}

// Four lanes of the division (paint_kernels_common.h): (c wc + s ws) x
// (1 / sum) + 0.5, truncated; every product and sum is exact in float.
inline uint32x4_t DivideLanes(float32x4_t cf, uint32x4_t s, float32x4_t fwc, float32x4_t fws, float32x4_t inv) {
  const float32x4_t num = vaddq_f32(vmulq_f32(cf, fwc), vmulq_f32(vcvtq_f32_u32(s), fws));
  return vcvtq_u32_f32(vaddq_f32(vmulq_f32(num, inv), vdupq_n_f32(0.5f)));
}

template <bool kAdditive, bool kOnBlack>
void CompositeRowNeonT(const uint8_t* base, const uint8_t* raw, const uint8_t* gate, uint8_t* dst, int n,
                       const PaintColor& p) {
  const uint16x8_t zero = vdupq_n_u16(0), k255 = vdupq_n_u16(255), k254 = vdupq_n_u16(254), one = vdupq_n_u16(1);
  const uint16x8_t col[3] = {vdupq_n_u16(static_cast<uint16_t>(p.r)), vdupq_n_u16(static_cast<uint16_t>(p.g)),
                             vdupq_n_u16(static_cast<uint16_t>(p.b))};
  const uint8x8_t col8[3] = {vdup_n_u8(static_cast<uint8_t>(p.r)), vdup_n_u8(static_cast<uint8_t>(p.g)),
                             vdup_n_u8(static_cast<uint8_t>(p.b))};
  const float32x4_t colf[3] = {vdupq_n_f32(static_cast<float>(p.r)), vdupq_n_f32(static_cast<float>(p.g)),
                               vdupq_n_f32(static_cast<float>(p.b))};
  const uint16_t colA = static_cast<uint16_t>(p.a);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    uint16x8_t a = vmovl_u8(vld1_u8(raw + i));
    if (colA != 255) a = Div255x8(vmulq_n_u16(a, colA));
    a = Div255x8(vmulq_u16(a, vmovl_u8(vld1_u8(gate + i))));
    if (vmaxvq_u16(a) == 0) {  // every pixel keeps its source
      if (dst != base) std::memcpy(dst + 4 * i, base + 4 * i, 32);
      continue;
    }
    const uint8x8x4_t s = vld4_u8(base + 4 * i);
    uint8x8_t keep = vmovn_u16(vceqq_u16(a, zero));
    if (!kOnBlack) {
      // Opaque black (line art) keeps its colour.
      const uint8x8_t rgb = vorr_u8(vorr_u8(s.val[0], s.val[1]), s.val[2]);
      keep = vorr_u8(keep, vand_u8(vceq_u8(s.val[3], vdup_n_u8(255)), vceq_u8(rgb, vdup_n_u8(0))));
    }
    const uint16x8_t sa = vmovl_u8(s.val[3]);
    uint8x8x4_t o;
    if (kAdditive) {
      // s + c a, clamped (a saturating narrow).
      for (int ch = 0; ch < 3; ++ch)
        o.val[ch] = vqmovn_u16(vaddq_u16(vmovl_u8(s.val[ch]), Div255x8(vmulq_u16(col[ch], a))));
      o.val[3] = vqmovn_u16(vaddq_u16(sa, a));
    } else {
      const uint16x8_t inv = vsubq_u16(k255, a);
      // Translucent sources (alpha 1..254) under partial coverage (1..254).
      const uint16x8_t partial = vandq_u16(vcltq_u16(vsubq_u16(sa, one), k254), vcltq_u16(vsubq_u16(a, one), k254));
      if (vmaxvq_u16(partial) != 0) {
        const uint16x8_t ws = vmulq_u16(sa, inv), wc = vmulq_u16(a, k255), sum = vaddq_u16(ws, wc);
        o.val[3] = vmovn_u16(Div255x8(sum));
        // sum is 0 only where a is 0, which keeps the source.
        const uint16x8_t sumSafe = vmaxq_u16(sum, one);
        uint32x4_t out[3][2];
        for (int h = 0; h < 2; ++h) {
          const uint16x4_t sum4 = h ? vget_high_u16(sumSafe) : vget_low_u16(sumSafe);
          const float32x4_t finv = vdivq_f32(vdupq_n_f32(1.0f), vcvtq_f32_u32(vmovl_u16(sum4)));
          const float32x4_t fws = vcvtq_f32_u32(vmovl_u16(h ? vget_high_u16(ws) : vget_low_u16(ws)));
          const float32x4_t fwc = vcvtq_f32_u32(vmovl_u16(h ? vget_high_u16(wc) : vget_low_u16(wc)));
          for (int ch = 0; ch < 3; ++ch) {
            const uint16x8_t s16 = vmovl_u8(s.val[ch]);
            out[ch][h] = DivideLanes(colf[ch], vmovl_u16(h ? vget_high_u16(s16) : vget_low_u16(s16)), fwc, fws, finv);
          }
        }
        for (int ch = 0; ch < 3; ++ch) o.val[ch] = vmovn_u16(vcombine_u16(vmovn_u32(out[ch][0]), vmovn_u32(out[ch][1])));
      } else {
        // Each source transparent or opaque: (c a + s (255 - a)) / 255, the
        // transparent ones taking the colour itself; alpha (255 a + sA (255 - a)) / 255.
        const uint8x8_t clear = vceq_u8(s.val[3], vdup_n_u8(0));
        for (int ch = 0; ch < 3; ++ch) {
          const uint8x8_t lerp =
              vmovn_u16(Div255x8(vmlaq_u16(vmulq_u16(col[ch], a), vmovl_u8(s.val[ch]), inv)));
          o.val[ch] = vbsl_u8(clear, col8[ch], lerp);
        }
        o.val[3] = vmovn_u16(Div255x8(vmlaq_u16(vmulq_u16(k255, a), sa, inv)));
      }
    }
    for (int ch = 0; ch < 4; ++ch) o.val[ch] = vbsl_u8(keep, s.val[ch], o.val[ch]);
    vst4_u8(dst + 4 * i, o);
  }
  CompositePixels(base + 4 * i, raw + i, gate + i, dst + 4 * i, n - i, p);
}

void CompositeRowNeon(const uint8_t* base, const uint8_t* raw, const uint8_t* gate, uint8_t* dst, int n,
                      const PaintColor& p) {
  if (p.additive) {
    if (p.onBlack) CompositeRowNeonT<true, true>(base, raw, gate, dst, n, p);
    else CompositeRowNeonT<true, false>(base, raw, gate, dst, n, p);
  } else {
    if (p.onBlack) CompositeRowNeonT<false, true>(base, raw, gate, dst, n, p);
    else CompositeRowNeonT<false, false>(base, raw, gate, dst, n, p);
  }
}

struct Neon {
  static void RaiseChunk(const PaintRow& r, int c, const uint8_t* t, bool& rose, bool& full) {
    RaiseChunkNeon(r, c, t, rose, full);
  }
  static void CompositeRow(const uint8_t* base, const uint8_t* raw, const uint8_t* gate, uint8_t* dst, int n,
                           const PaintColor& p) {
    CompositeRowNeon(base, raw, gate, dst, n, p);
  }
};

const PaintKernels kNeon{SimdLevel::Neon, MaxStampsRowNeon, ScatterStampsNeon, CompositeRowNeon,
                         RowWalk<Neon>::PaintRows, NeverTakesStamps};

}  // namespace

const PaintKernels* PaintKernelsNeon() { return &kNeon; }

}  // namespace eng::paint

#else

#include "engine/paint/paint_kernels.h"

namespace eng::paint {
const PaintKernels* PaintKernelsNeon() { return nullptr; }
}  // namespace eng::paint

#endif
