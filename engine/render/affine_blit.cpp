#include "engine/render/affine_blit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The AVX2 sampler is built for every x86 target and chosen at run time.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define ENG_BLIT_X86 1
#include <immintrin.h>
#endif

namespace eng {

namespace {

#if defined(ENG_BLIT_X86)
bool g_allowAvx2 = true;
bool UseAvx2() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return has && g_allowAvx2;
}

// Texels per target pixel along a row under which upright copies take the
// column path (RasterizeUpright) even where the eight-pixel sampler exists.
constexpr double kColumnPathBelow = 0.5;
#endif

// Sample positions step in 16.16 fixed point along a row: a row of a few
// thousand pixels drifts by well under a hundredth of a texel.
constexpr int kFracBits = 16;
constexpr float kOne = 65536.0f;

struct Inverse {
  // Texel coordinates (block-relative) of the target point (0, 0) and their
  // change per target pixel along x and along y.
  double s0, t0, dsx, dsy, dtx, dty;
};

bool Invert(const AffineCopy& c, Inverse& inv) {
  const double det = double(c.axisXx) * c.axisYy - double(c.axisYx) * c.axisXy;
  if (!(std::fabs(det) > 1e-9)) return false;
  inv.dsx = c.axisYy / det;
  inv.dsy = -c.axisYx / det;
  inv.dtx = -c.axisXy / det;
  inv.dty = c.axisXx / det;
  inv.s0 = -(c.originX * inv.dsx + c.originY * inv.dsy);
  inv.t0 = -(c.originX * inv.dtx + c.originY * inv.dty);
  return true;
}

// The x range [lo, hi) of a row where lo_v < v0 + dv * x < hi_v, widened by a
// pixel each way (the per-pixel test decides at the ends).
void Narrow(double v0, double dv, double loV, double hiV, double& lo, double& hi) {
  if (std::fabs(dv) < 1e-12) {
    if (!(v0 > loV && v0 < hiV)) hi = lo;  // the whole row or none of it
    return;
  }
  double a = (loV - v0) / dv, b = (hiV - v0) / dv;
  if (a > b) std::swap(a, b);
  lo = std::max(lo, std::floor(a) - 1.0);
  hi = std::min(hi, std::ceil(b) + 1.0);
}

inline uint32_t Load(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline long long Load64(const uint8_t* p) {
  long long v;
  std::memcpy(&v, p, 8);
  return v;
}

// Pixels as little-endian words: R in the low byte, A in the high one. The
// arithmetic below works on two channels at once, R and B (or G and A) in the
// low bytes of the two 16-bit halves of a word.
constexpr uint32_t kLanes = 0x00FF00FF;

// a * (256 - f) + b * f, f in 0..255, per channel, rounded: each half stays
// below 65536 (255 * 256 + 128).
inline uint32_t Lerp(uint32_t a, uint32_t b, uint32_t f) {
  const uint32_t g = 256 - f;
  const uint32_t rb = (((a & kLanes) * g + (b & kLanes) * f + 0x00800080u) >> 8) & kLanes;
  const uint32_t ga = (((a >> 8) & kLanes) * g + ((b >> 8) & kLanes) * f + 0x00800080u) & ~kLanes;
  return rb | ga;
}

// The four taps blended, 8-bit weights fx (along a row) and fy (down a
// column), on premultiplied (or opaque) pixels. SSE2 blends all four
// channels of a tap pair at once; elsewhere three two-channel lerps.
inline uint32_t Bilinear(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, uint32_t fx, uint32_t fy) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
  // Rows as 16-bit channels: [p00 | p10] and [p01 | p11].
  const __m128i top = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(p00)),
                                                           _mm_cvtsi32_si128(static_cast<int>(p10))), zero);
  const __m128i bot = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(p01)),
                                                           _mm_cvtsi32_si128(static_cast<int>(p11))), zero);
  // Each sum stays below 65536 (255 * 256 + 128), read as unsigned.
  const __m128i v = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(top, _mm_set1_epi16(static_cast<short>(256 - fy))),
                                                               _mm_mullo_epi16(bot, _mm_set1_epi16(static_cast<short>(fy)))),
                                                 half),
                                   8);
  const __m128i h = _mm_srli_epi16(
      _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(v, _mm_set1_epi16(static_cast<short>(256 - fx))),
                                  _mm_mullo_epi16(_mm_srli_si128(v, 8), _mm_set1_epi16(static_cast<short>(fx)))),
                    half),
      8);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(h, h)));
#else
  return Lerp(Lerp(p00, p10, fx), Lerp(p01, p11, fx), fy);
#endif
}

// Colour times alpha / 255 (rounded), alpha kept.
inline uint32_t Premultiply(uint32_t p) {
  const uint32_t a = p >> 24;
  if (a == 255) return p;
  if (a == 0) return 0;
  uint32_t rb = (p & kLanes) * a + 0x00800080u;
  rb = ((rb + ((rb >> 8) & kLanes)) >> 8) & kLanes;
  uint32_t g = ((p >> 8) & 0xFF) * a + 0x80u;
  g = ((g + (g >> 8)) >> 8) & 0xFF;
  return rb | g << 8 | a << 24;
}

// 255 * 65536 / a, rounded: straight colour = premultiplied * this >> 16.
struct Reciprocals {
  uint32_t v[256];
  Reciprocals() {
    v[0] = 0;
    for (uint32_t a = 1; a < 256; ++a) v[a] = (255u * 65536u + a / 2) / a;
  }
};
const Reciprocals kReciprocal;

inline uint32_t Unpremultiply(uint32_t p) {
  const uint32_t a = p >> 24;
  if (a == 255 || a == 0) return a ? p : 0;
  const uint32_t k = kReciprocal.v[a];
  const uint32_t r = std::min<uint32_t>(((p & 0xFF) * k + 0x8000) >> 16, 255);
  const uint32_t g = std::min<uint32_t>((((p >> 8) & 0xFF) * k + 0x8000) >> 16, 255);
  const uint32_t b = std::min<uint32_t>((((p >> 16) & 0xFF) * k + 0x8000) >> 16, 255);
  return r | g << 8 | b << 16 | a << 24;
}

// Each channel times its modulation / 255, truncated, as SDL modulates.
inline uint32_t Modulate(uint32_t p, uint32_t mr, uint32_t mg, uint32_t mb, uint32_t ma) {
  return (p & 0xFF) * mr / 255u | ((p >> 8) & 0xFF) * mg / 255u << 8 | ((p >> 16) & 0xFF) * mb / 255u << 16 |
         (p >> 24) * ma / 255u << 24;
}

// x / 255 rounded, for x up to 255 * 255.
inline uint32_t Div255(uint32_t x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

// Stores a layer pixel, or blends it over the target pixel with straight
// alpha: colour (s * a + d * (255 - a)) / 255, alpha a + da * (255 - a) / 255,
// rounded; what SDL's blend of the layer gives, to within one step.
template <bool kOver>
inline void Put(uint8_t* px, uint32_t p) {
  if constexpr (kOver) {
    const uint32_t a = p >> 24;
    if (a != 255) {
      uint32_t d;
      std::memcpy(&d, px, 4);
      const uint32_t k = 255 - a;
      const uint32_t r = Div255((p & 0xFF) * a + (d & 0xFF) * k);
      const uint32_t g = Div255(((p >> 8) & 0xFF) * a + ((d >> 8) & 0xFF) * k);
      const uint32_t b = Div255(((p >> 16) & 0xFF) * a + ((d >> 16) & 0xFF) * k);
      const uint32_t da = Div255(255 * a + (d >> 24) * k);
      p = r | g << 8 | b << 16 | da << 24;
    }
  }
  std::memcpy(px, &p, 4);
}

// `n` target pixels from `px` on, each blended with the same layer pixel
// (Put's arithmetic; SSE2 does four pixels at a time).
inline void PutRun(uint8_t* px, int n, uint32_t p) {
  const uint32_t a = p >> 24;
  if (a == 0) return;
  if (a == 255) {
    for (int i = 0; i < n; ++i) std::memcpy(px + 4 * i, &p, 4);
    return;
  }
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  // The source with alpha read as 255, times a; the target's weight 255 - a.
  const __m128i src = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(p | 0xFF000000u)), zero);
  const __m128i srcA = _mm_mullo_epi16(_mm_unpacklo_epi64(src, src), _mm_set1_epi16(static_cast<short>(a)));
  const __m128i k = _mm_set1_epi16(static_cast<short>(255 - a)), round = _mm_set1_epi16(128);
  auto blend = [&](__m128i d) {  // two pixels as 16-bit channels
    __m128i x = _mm_add_epi16(_mm_add_epi16(srcA, _mm_mullo_epi16(d, k)), round);
    return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
  };
  for (; i + 4 <= n; i += 4) {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + 4 * i));
    const __m128i lo = blend(_mm_unpacklo_epi8(d, zero)), hi = blend(_mm_unpackhi_epi8(d, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(px + 4 * i), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < n; ++i) Put<true>(px + 4 * i, p);
}

// What one bilinear sample reads: the block, its size, its edge rule and the
// modulation.
struct Taps {
  const uint8_t* base;  // the block's top-left texel
  std::ptrdiff_t stride;
  int sw, sh;
  bool clamp;
  uint32_t mr, mg, mb, ma;
};

// One target pixel sampled at (s, t) (16.16 texel coordinates, already moved
// half a texel so taps sit on texel centres), modulated, stored or blended.
template <bool kModulate, bool kOver>
inline void BilinearPixel(const Taps& k, int32_t s, int32_t t, uint8_t* px) {
  const int sw = k.sw, sh = k.sh;
  const std::ptrdiff_t stride = k.stride;
  const int32_t half = 1 << (kFracBits - 1), sEnd = (sw << kFracBits) - half, tEnd = (sh << kFracBits) - half;
  const int si = s >> kFracBits, ti = t >> kFracBits;  // floor: C++20 shifts are arithmetic
  if (k.clamp ? (s < -half || s >= sEnd || t < -half || t >= tEnd) : (si < -1 || si >= sw || ti < -1 || ti >= sh))
    return;
  const uint8_t* q = k.base + ti * stride + static_cast<std::ptrdiff_t>(si) * 4;
  uint32_t p00 = 0, p10 = 0, p01 = 0, p11 = 0;
  if (static_cast<unsigned>(si) < static_cast<unsigned>(sw - 1) && static_cast<unsigned>(ti) < static_cast<unsigned>(sh - 1)) {
    p00 = Load(q);
    p10 = Load(q + 4);
    p01 = Load(q + stride);
    p11 = Load(q + stride + 4);
  } else if (k.clamp) {  // the block's edge: the nearest edge texels
    const std::ptrdiff_t i0 = std::clamp(si, 0, sw - 1) * 4, i1 = std::clamp(si + 1, 0, sw - 1) * 4;
    const uint8_t* r0 = k.base + std::clamp(ti, 0, sh - 1) * stride;
    const uint8_t* r1 = k.base + std::clamp(ti + 1, 0, sh - 1) * stride;
    p00 = Load(r0 + i0);
    p10 = Load(r0 + i1);
    p01 = Load(r1 + i0);
    p11 = Load(r1 + i1);
  } else {  // the block's edge: taps outside it are transparent
    const bool l = si >= 0, r = si + 1 < sw, top = ti >= 0, bot = ti + 1 < sh;
    if (top && l) p00 = Load(q);
    if (top && r) p10 = Load(q + 4);
    if (bot && l) p01 = Load(q + stride);
    if (bot && r) p11 = Load(q + stride + 4);
  }
  const uint32_t fx = (static_cast<uint32_t>(s) >> 8) & 0xFF, fy = (static_cast<uint32_t>(t) >> 8) & 0xFF;
  uint32_t p;
  if ((p00 & p10 & p01 & p11) >> 24 == 255) {
    p = Bilinear(p00, p10, p01, p11, fx, fy);  // opaque: straight is premultiplied
  } else {
    if ((p00 | p10 | p01 | p11) >> 24 == 0) return;
    // Premultiplied weights, so transparent texels add no colour.
    p = Unpremultiply(Bilinear(Premultiply(p00), Premultiply(p10), Premultiply(p01), Premultiply(p11), fx, fy));
    if (p >> 24 == 0) return;
  }
  if constexpr (kModulate) p = Modulate(p, k.mr, k.mg, k.mb, k.ma);
  Put<kOver>(px, p);
}

#if defined(ENG_BLIT_X86)
#define ENG_AVX2 __attribute__((target("avx2,fma")))
// Channel `shift` (0, 8, 16, 24) of eight pixels, as floats.
ENG_AVX2 inline __m256 ChannelAvx2(__m256i p, int shift) {
  return _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(p, shift), _mm256_set1_epi32(255)));
}

// The even (odd) 32-bit words of a and b, per 128-bit lane: a's two, then b's.
ENG_AVX2 inline __m256i EvenWordsAvx2(__m256i a, __m256i b) {
  return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}
ENG_AVX2 inline __m256i OddWordsAvx2(__m256i a, __m256i b) {
  return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
}

// A tap pair loaded from the pair of texels inside the block (first, second)
// where the wanted pair is (-1, 0) (`before`) or (n - 1, n) (`after`): the
// wanted texel inside is the pair's first or second one, the one outside
// the edge texel (clamped) or transparent.
ENG_AVX2 inline void EdgeTapsAvx2(__m256i& first, __m256i& second, __m256i before, __m256i after, bool clamp) {
  const __m256i f = _mm256_blendv_epi8(first, second, after), s = _mm256_blendv_epi8(second, first, before);
  first = clamp ? f : _mm256_andnot_si256(before, f);
  second = clamp ? s : _mm256_andnot_si256(after, s);
}

// One tap of eight samples: its weight times its alpha into a, and that
// times each colour channel into r, g, b.
ENG_AVX2 inline void AddTapAvx2(__m256i p, __m256 w, __m256& r, __m256& g, __m256& b, __m256& a) {
  const __m256 wa = _mm256_mul_ps(w, _mm256_cvtepi32_ps(_mm256_srli_epi32(p, 24)));
  a = _mm256_add_ps(a, wa);
  r = _mm256_fmadd_ps(wa, ChannelAvx2(p, 0), r);
  g = _mm256_fmadd_ps(wa, ChannelAvx2(p, 8), g);
  b = _mm256_fmadd_ps(wa, ChannelAvx2(p, 16), b);
}

// Layer channel sc (whole steps) over channel `shift` of the target pixels
// `d` at alpha a (k = 255 - a): (sc a + d k) / 255, rounded.
ENG_AVX2 inline __m256i OverChannelAvx2(__m256 sc, __m256 a, __m256 k, __m256i d, int shift) {
  return _mm256_cvtps_epi32(
      _mm256_mul_ps(_mm256_fmadd_ps(sc, a, _mm256_mul_ps(ChannelAvx2(d, shift), k)), _mm256_set1_ps(1.0f / 255.0f)));
}

// One row's run of bilinear samples, eight pixels a step: the 16.16 sample
// positions of the eight in lanes, their 32 taps loaded, weighted in float
// by alpha (premultiplied, as BilinearPixel) and divided back to straight
// colour, modulated, then stored or blended with Put's arithmetic. Taps are
// loaded from inside the block (the nearest texel pair); at its edge those
// past it are then the edge texel (clamped edges) or transparent, and
// pixels whose sample falls off the block are left alone, as BilinearPixel
// has it. The run's last few pixels go as one partial group under a lane
// mask. Colours are rounded, not truncated at each step as the 8-bit path
// does: the two differ by a step at most. Blocks under two texels wide or
// high go pixel by pixel.
template <bool kModulate, bool kOver>
ENG_AVX2 void BilinearRunAvx2(const Taps& k, int n, int32_t s, int32_t t, int32_t ds, int32_t dt, uint8_t* px) {
  if (k.sw < 2 || k.sh < 2) {
    for (int i = 0; i < n; ++i, s += ds, t += dt) BilinearPixel<kModulate, kOver>(k, s, t, px + 4 * i);
    return;
  }
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i ds8 = _mm256_set1_epi32(ds * 8), dt8 = _mm256_set1_epi32(dt * 8);
  __m256i sv = _mm256_add_epi32(_mm256_set1_epi32(s), _mm256_mullo_epi32(lane, _mm256_set1_epi32(ds)));
  __m256i tv = _mm256_add_epi32(_mm256_set1_epi32(t), _mm256_mullo_epi32(lane, _mm256_set1_epi32(dt)));
  const __m256i zeroI = _mm256_setzero_si256(), minus1 = _mm256_set1_epi32(-1);
  const __m256i lastS = _mm256_set1_epi32(k.sw - 1), lastT = _mm256_set1_epi32(k.sh - 1);
  const __m256i pairS = _mm256_set1_epi32(k.sw - 2), pairT = _mm256_set1_epi32(k.sh - 2);
  const int32_t half = 1 << (kFracBits - 1);
  const __m256i loFix = _mm256_set1_epi32(-half - 1);
  const __m256i sEnd = _mm256_set1_epi32((k.sw << kFracBits) - half), tEnd = _mm256_set1_epi32((k.sh << kFracBits) - half);
  const __m256i strideV = _mm256_set1_epi32(static_cast<int>(k.stride));
  const __m256i fracMask = _mm256_set1_epi32((1 << kFracBits) - 1);
  const __m256 toUnit = _mm256_set1_ps(1.0f / kOne), one = _mm256_set1_ps(1.0f), k255 = _mm256_set1_ps(255.0f);
  const __m256 mr = _mm256_set1_ps(static_cast<float>(k.mr) / 255.0f), mg = _mm256_set1_ps(static_cast<float>(k.mg) / 255.0f),
               mb = _mm256_set1_ps(static_cast<float>(k.mb) / 255.0f), ma = _mm256_set1_ps(static_cast<float>(k.ma) / 255.0f);
  const int stride = static_cast<int>(k.stride);
  for (int i = 0; i < n; i += 8, sv = _mm256_add_epi32(sv, ds8), tv = _mm256_add_epi32(tv, dt8)) {
    uint8_t* const o = px + 4 * i;
    // The run's tail: lanes past its end are not drawn.
    const bool partial = n - i < 8;
    const __m256i live = partial ? _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), lane) : minus1;
    const __m256i si = _mm256_srai_epi32(sv, kFracBits), ti = _mm256_srai_epi32(tv, kFracBits);
    // Every tap inside: 0 <= si < sw - 1 and 0 <= ti < sh - 1.
    const __m256i inside = _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi32(si, minus1), _mm256_cmpgt_epi32(lastS, si)),
                                            _mm256_and_si256(_mm256_cmpgt_epi32(ti, minus1), _mm256_cmpgt_epi32(lastT, ti)));
    const bool edge = _mm256_movemask_epi8(inside) != -1;
    // The texel pair each pixel loads (inside the block).
    const __m256i sc = _mm256_min_epi32(_mm256_max_epi32(si, zeroI), pairS);
    const __m256i tc = _mm256_min_epi32(_mm256_max_epi32(ti, zeroI), pairT);
    alignas(32) int off[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(off),
                       _mm256_add_epi32(_mm256_mullo_epi32(tc, strideV), _mm256_slli_epi32(sc, 2)));
    // Each pixel's two taps on a row are neighbours: one 8-byte load a row.
    // Pairs of pixels 0 1 4 5 and 2 3 6 7 go into two registers, so that
    // splitting the pairs into taps leaves the pixels in order.
    __m256i row0[2], row1[2];
    for (int h = 0; h < 2; ++h) {
      const uint8_t* q0 = k.base + off[2 * h];
      const uint8_t* q1 = k.base + off[2 * h + 1];
      const uint8_t* q4 = k.base + off[2 * h + 4];
      const uint8_t* q5 = k.base + off[2 * h + 5];
      row0[h] = _mm256_setr_epi64x(Load64(q0), Load64(q1), Load64(q4), Load64(q5));
      row1[h] = _mm256_setr_epi64x(Load64(q0 + stride), Load64(q1 + stride), Load64(q4 + stride), Load64(q5 + stride));
    }
    __m256i p00 = EvenWordsAvx2(row0[0], row0[1]), p10 = OddWordsAvx2(row0[0], row0[1]);
    __m256i p01 = EvenWordsAvx2(row1[0], row1[1]), p11 = OddWordsAvx2(row1[0], row1[1]);
    __m256i drawn = live;
    if (edge) {
      // Columns -1 and sw - 1: the pair is (0, 1) or (sw - 2, sw - 1).
      const __m256i left = _mm256_cmpeq_epi32(si, minus1), right = _mm256_cmpeq_epi32(si, lastS);
      const __m256i top = _mm256_cmpeq_epi32(ti, minus1), bottom = _mm256_cmpeq_epi32(ti, lastT);
      EdgeTapsAvx2(p00, p10, left, right, k.clamp);
      EdgeTapsAvx2(p01, p11, left, right, k.clamp);
      EdgeTapsAvx2(p00, p01, top, bottom, k.clamp);
      EdgeTapsAvx2(p10, p11, top, bottom, k.clamp);
      // Samples that draw: on the block (clamped edges) or near enough for a tap.
      const __m256i on = k.clamp ? _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi32(sv, loFix), _mm256_cmpgt_epi32(sEnd, sv)),
                                                    _mm256_and_si256(_mm256_cmpgt_epi32(tv, loFix), _mm256_cmpgt_epi32(tEnd, tv)))
                                 : _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi32(si, _mm256_set1_epi32(-2)),
                                                                     _mm256_cmpgt_epi32(_mm256_set1_epi32(k.sw), si)),
                                                    _mm256_and_si256(_mm256_cmpgt_epi32(ti, _mm256_set1_epi32(-2)),
                                                                     _mm256_cmpgt_epi32(_mm256_set1_epi32(k.sh), ti)));
      drawn = _mm256_and_si256(drawn, on);
    }
    const __m256i any = _mm256_and_si256(_mm256_or_si256(_mm256_or_si256(p00, p10), _mm256_or_si256(p01, p11)), drawn);
    if (_mm256_testz_si256(any, _mm256_set1_epi32(static_cast<int>(0xFF000000u)))) continue;  // all taps clear
    const __m256 fx = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(sv, fracMask)), toUnit);
    const __m256 fy = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(tv, fracMask)), toUnit);
    const __m256 gx = _mm256_sub_ps(one, fx), gy = _mm256_sub_ps(one, fy);
    __m256 r = _mm256_setzero_ps(), g = r, b = r, a = r;
    AddTapAvx2(p00, _mm256_mul_ps(gx, gy), r, g, b, a);
    AddTapAvx2(p10, _mm256_mul_ps(fx, gy), r, g, b, a);
    AddTapAvx2(p01, _mm256_mul_ps(gx, fy), r, g, b, a);
    AddTapAvx2(p11, _mm256_mul_ps(fx, fy), r, g, b, a);
    // Straight colour: the weighted sums over the weighted alpha.
    const __m256 hasA = _mm256_cmp_ps(a, _mm256_set1_ps(1e-3f), _CMP_GT_OQ);
    const __m256 inv = _mm256_and_ps(hasA, _mm256_div_ps(one, _mm256_max_ps(a, _mm256_set1_ps(1e-3f))));
    r = _mm256_mul_ps(r, inv);
    g = _mm256_mul_ps(g, inv);
    b = _mm256_mul_ps(b, inv);
    if constexpr (kModulate) {
      r = _mm256_mul_ps(r, mr);
      g = _mm256_mul_ps(g, mg);
      b = _mm256_mul_ps(b, mb);
      a = _mm256_mul_ps(a, ma);
    }
    // The layer pixel in whole steps (round to nearest).
    r = _mm256_round_ps(r, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    g = _mm256_round_ps(g, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    b = _mm256_round_ps(b, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    a = _mm256_min_ps(_mm256_round_ps(a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC), k255);
    // Pixels left alone: clear samples, and those that do not draw.
    const __m256i keep = _mm256_or_si256(_mm256_castps_si256(_mm256_cmp_ps(a, _mm256_set1_ps(0.5f), _CMP_LT_OQ)),
                                         _mm256_xor_si256(drawn, minus1));
    if (_mm256_movemask_epi8(keep) == -1) continue;
    const __m256i old = partial ? _mm256_maskload_epi32(reinterpret_cast<const int*>(o), live)
                                : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(o));
    if constexpr (kOver) {
      // (s a + d (255 - a)) / 255 per channel; alpha 255 a + da (255 - a).
      const __m256 k = _mm256_sub_ps(k255, a);
      r = _mm256_castsi256_ps(OverChannelAvx2(r, a, k, old, 0));
      g = _mm256_castsi256_ps(OverChannelAvx2(g, a, k, old, 8));
      b = _mm256_castsi256_ps(OverChannelAvx2(b, a, k, old, 16));
      a = _mm256_castsi256_ps(OverChannelAvx2(k255, a, k, old, 24));
    } else {
      r = _mm256_castsi256_ps(_mm256_cvtps_epi32(r));
      g = _mm256_castsi256_ps(_mm256_cvtps_epi32(g));
      b = _mm256_castsi256_ps(_mm256_cvtps_epi32(b));
      a = _mm256_castsi256_ps(_mm256_cvtps_epi32(a));
    }
    const __m256i out = _mm256_or_si256(
        _mm256_or_si256(_mm256_castps_si256(r), _mm256_slli_epi32(_mm256_castps_si256(g), 8)),
        _mm256_or_si256(_mm256_slli_epi32(_mm256_castps_si256(b), 16), _mm256_slli_epi32(_mm256_castps_si256(a), 24)));
    const __m256i result = _mm256_blendv_epi8(out, old, keep);
    if (partial) _mm256_maskstore_epi32(reinterpret_cast<int*>(o), live, result);
    else _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), result);
  }
}
#endif

template <bool kBilinear, bool kModulate, bool kOver>
void Rasterize(const PixelBlock& src, const AffineCopy& c, const Inverse& inv, BlitRect area, uint8_t* out,
               int outStride) {
  const int sw = c.srcW, sh = c.srcH;
  const std::ptrdiff_t stride = src.stride;
  const uint8_t* const base = src.bytes + c.srcY * stride + static_cast<std::ptrdiff_t>(c.srcX) * 4;
  // Bilinear taps sit on texel centres: sample at (s - 0.5, t - 0.5).
  const double shift = kBilinear ? 0.5 : 0.0;
  // The sample range that draws: any tap inside the block, or with clamped
  // edges the block itself (s in [-0.5, sw - 0.5)).
  const bool clamp = kBilinear && c.clampEdges;
  const double loS = !kBilinear ? 0.0 : clamp ? -0.5 : -1.0, hiS = clamp ? sw - 0.5 : sw;
  const double loT = !kBilinear ? 0.0 : clamp ? -0.5 : -1.0, hiT = clamp ? sh - 0.5 : sh;
  const uint32_t mr = c.mod[0], mg = c.mod[1], mb = c.mod[2], ma = c.mod[3];
  const Taps taps{base, stride, sw, sh, clamp, mr, mg, mb, ma};
  const int32_t dsFix = static_cast<int32_t>(std::lround(inv.dsx * kOne));
  const int32_t dtFix = static_cast<int32_t>(std::lround(inv.dtx * kOne));
#if defined(ENG_BLIT_X86)
  const bool wide = kBilinear && UseAvx2();
#endif
  for (int row = 0; row < area.h; ++row) {
    uint8_t* o = out + static_cast<size_t>(row) * outStride;
    if constexpr (!kOver) std::memset(o, 0, static_cast<size_t>(area.w) * 4);
    const double py = area.y + row + 0.5, px0 = area.x + 0.5;
    const double sRow = inv.s0 + inv.dsx * px0 + inv.dsy * py - shift;
    const double tRow = inv.t0 + inv.dtx * px0 + inv.dty * py - shift;
    double lo = 0, hi = area.w;
    Narrow(sRow, inv.dsx, loS, hiS, lo, hi);
    Narrow(tRow, inv.dtx, loT, hiT, lo, hi);
    if (hi <= lo) continue;
    const int x0 = static_cast<int>(lo), x1 = static_cast<int>(hi);
    int32_t s = static_cast<int32_t>(std::lround((sRow + inv.dsx * x0) * kOne));
    int32_t t = static_cast<int32_t>(std::lround((tRow + inv.dtx * x0) * kOne));
    uint8_t* px = o + static_cast<size_t>(x0) * 4;
    if constexpr (kBilinear) {
#if defined(ENG_BLIT_X86)
      if (wide) {
        BilinearRunAvx2<kModulate, kOver>(taps, x1 - x0, s, t, dsFix, dtFix, px);
        continue;
      }
#endif
      for (int x = x0; x < x1; ++x, s += dsFix, t += dtFix, px += 4) BilinearPixel<kModulate, kOver>(taps, s, t, px);
    } else {
      for (int x = x0; x < x1; ++x, s += dsFix, t += dtFix, px += 4) {
        const int si = s >> kFracBits, ti = t >> kFracBits;
        if (si < 0 || si >= sw || ti < 0 || ti >= sh) continue;
        uint32_t p = Load(base + ti * stride + static_cast<std::ptrdiff_t>(si) * 4);
        if (p >> 24 == 0) continue;
        if constexpr (kModulate) p = Modulate(p, mr, mg, mb, ma);
        Put<kOver>(px, p);
      }
    }
  }
}

// Upright bilinear copies (no turn, any scale or mirror): a row samples one
// pair of picture rows at one vertical weight, so each texel column is
// blended vertically once (premultiplied) and each pixel only blends two
// columns. Magnified blocks (a stretched panel centre) reuse a column for
// many pixels.
template <bool kModulate, bool kOver>
void RasterizeUpright(const PixelBlock& src, const AffineCopy& c, const Inverse& inv, BlitRect area, uint8_t* out,
                      int outStride) {
  const int sw = c.srcW, sh = c.srcH;
  const bool clamp = c.clampEdges;
  const std::ptrdiff_t stride = src.stride;
  const uint8_t* const base = src.bytes + c.srcY * stride + static_cast<std::ptrdiff_t>(c.srcX) * 4;
  const double loS = clamp ? -0.5 : -1.0, hiS = clamp ? sw - 0.5 : sw;
  const double loT = loS, hiT = clamp ? sh - 0.5 : sh;
  const uint32_t mr = c.mod[0], mg = c.mod[1], mb = c.mod[2], ma = c.mod[3];
  const int32_t dsFix = static_cast<int32_t>(std::lround(inv.dsx * kOne));
  const int32_t half = 1 << (kFracBits - 1), sEnd = (sw << kFracBits) - half;
  std::vector<uint32_t> cols(static_cast<size_t>(sw) + 2);  // column -1 .. sw
  for (int row = 0; row < area.h; ++row) {
    uint8_t* o = out + static_cast<size_t>(row) * outStride;
    if constexpr (!kOver) std::memset(o, 0, static_cast<size_t>(area.w) * 4);
    const double py = area.y + row + 0.5, px0 = area.x + 0.5;
    const double sRow = inv.s0 + inv.dsx * px0 + inv.dsy * py - 0.5;
    const double tRow = inv.t0 + inv.dtx * px0 + inv.dty * py - 0.5;
    if (!(tRow > loT - 1 && tRow < hiT + 1)) continue;
    // Decided on the fixed-point value the taps come from.
    const int32_t tFix = static_cast<int32_t>(std::lround(tRow * kOne));
    const int ti = tFix >> kFracBits;
    if (clamp ? (tFix < -half || tFix >= (sh << kFracBits) - half) : (ti < -1 || ti >= sh)) continue;
    const uint32_t fy = (static_cast<uint32_t>(tFix) >> 8) & 0xFF;
    double lo = 0, hi = area.w;
    Narrow(sRow, inv.dsx, loS, hiS, lo, hi);
    if (hi <= lo) continue;
    // The two picture rows (transparent or the edge row past the block).
    const uint8_t* r0 = ti >= 0 ? base + ti * stride : (clamp ? base : nullptr);  // ti < sh here
    const uint8_t* r1 = ti + 1 < sh ? base + (ti + 1) * stride : (clamp ? base + (sh - 1) * stride : nullptr);
    cols[0] = cols[static_cast<size_t>(sw) + 1] = 0;
    for (int i = 0; i < sw; ++i) {
      const uint32_t a = r0 ? Premultiply(Load(r0 + i * 4)) : 0, b = r1 ? Premultiply(Load(r1 + i * 4)) : 0;
      cols[static_cast<size_t>(i) + 1] = Lerp(a, b, fy);
    }
    if (clamp) {
      cols[0] = cols[1];
      cols[static_cast<size_t>(sw) + 1] = cols[sw];
    }
    const int x0 = static_cast<int>(lo), x1 = static_cast<int>(hi);
    int32_t s = static_cast<int32_t>(std::lround((sRow + inv.dsx * x0) * kOne));
    uint8_t* px = o + static_cast<size_t>(x0) * 4;
    // A flat stretch of picture (a stretched panel's middle) gives one
    // pixel value over and over: the last one is kept with the column
    // colour it came from.
    uint32_t flatFrom = 0, flatPixel = 0;
    bool flatKnown = false;
    for (int x = x0; x < x1; ++x, s += dsFix, px += 4) {
      const int si = s >> kFracBits;
      if (clamp ? (s < -half || s >= sEnd) : (si < -1 || si >= sw)) continue;
      const uint32_t left = cols[static_cast<size_t>(si) + 1], right = cols[static_cast<size_t>(si) + 2];
      if (left == right && flatKnown && left == flatFrom) {
        // The run of pixels on this flat stretch, blended at once.
        int n = 1;
        if (dsFix > 0) {
          // Walked texel by texel: the run's texels, then the pixels that
          // sample them (a magnified texel spans many pixels).
          int m = si + 1;
          while (m < sw && cols[static_cast<size_t>(m) + 1] == flatFrom && cols[static_cast<size_t>(m) + 2] == flatFrom) ++m;
          const int64_t limit = std::min<int64_t>(int64_t{m} << kFracBits, clamp ? sEnd : int64_t{sw} << kFracBits);
          n = static_cast<int>(std::clamp<int64_t>((limit - s + dsFix - 1) / dsFix, 1, x1 - x));
        } else {
          for (int32_t sn = s + dsFix; x + n < x1; sn += dsFix, ++n) {
            const int sj = sn >> kFracBits;
            if (clamp ? (sn < -half || sn >= sEnd) : (sj < -1 || sj >= sw)) break;
            if (cols[static_cast<size_t>(sj) + 1] != flatFrom || cols[static_cast<size_t>(sj) + 2] != flatFrom) break;
          }
        }
        if constexpr (kOver) PutRun(px, n, flatPixel);
        else if (flatPixel >> 24)
          for (int i = 0; i < n; ++i) std::memcpy(px + 4 * i, &flatPixel, 4);
        x += n - 1;
        s += dsFix * (n - 1);
        px += 4 * (n - 1);
        continue;
      }
      const uint32_t fx = (static_cast<uint32_t>(s) >> 8) & 0xFF;
      uint32_t p = left == right ? left : Lerp(left, right, fx);
      const bool flat = left == right;
      if (flat) {
        flatFrom = left;
        flatKnown = true;
        flatPixel = 0;
      }
      if (p >> 24 != 255) {
        if (p >> 24 == 0) continue;
        p = Unpremultiply(p);
      }
      if constexpr (kModulate) p = Modulate(p, mr, mg, mb, ma);
      if (flat) flatPixel = p;
      Put<kOver>(px, p);
    }
  }
}

}  // namespace

void BlendFill(uint8_t* out, int outStride, int w, int h, const uint8_t rgba[4]) {
  const uint32_t p = uint32_t{rgba[0]} | uint32_t{rgba[1]} << 8 | uint32_t{rgba[2]} << 16 | uint32_t{rgba[3]} << 24;
  for (int row = 0; row < h; ++row) PutRun(out + static_cast<size_t>(row) * outStride, w, p);
}

void BlendCopy(const PixelBlock& src, int srcX, int srcY, int w, int h, const uint8_t mod[4], uint8_t* out,
               int outStride) {
  if (mod[3] == 0) return;
  const bool modulate = mod[0] != 255 || mod[1] != 255 || mod[2] != 255 || mod[3] != 255;
  for (int row = 0; row < h; ++row) {
    const uint8_t* s = src.bytes + static_cast<size_t>(srcY + row) * src.stride + static_cast<size_t>(srcX) * 4;
    uint8_t* d = out + static_cast<size_t>(row) * outStride;
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1), round = _mm_set1_epi16(128);
    const __m128i k255 = _mm_set1_epi16(255);
    const __m128i m16 = _mm_setr_epi16(mod[0], mod[1], mod[2], mod[3], mod[0], mod[1], mod[2], mod[3]);
    const __m128i alphaLane = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
    // Two pixels as 16-bit channels: modulated, then blended over two target
    // pixels (the alpha lane blends 255 * a + da * (255 - a)).
    auto two = [&](__m128i sp, __m128i dp) {
      if (modulate) {
        const __m128i x = _mm_mullo_epi16(sp, m16);
        sp = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
      }
      const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sp, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
      const __m128i c = _mm_or_si128(_mm_andnot_si128(alphaLane, sp), _mm_and_si128(alphaLane, k255));
      const __m128i x = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(c, a), _mm_mullo_epi16(dp, _mm_sub_epi16(k255, a))), round);
      return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
    };
    const __m128i alphaBits = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; i + 4 <= w; i += 4) {
      const __m128i sp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i));
      const int clear = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(sp, alphaBits), zero));
      if (clear == 0xFFFF) continue;  // four transparent texels: nothing to blend
      if (!modulate && _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(sp, alphaBits), alphaBits)) == 0xFFFF) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), sp);  // four opaque texels
        continue;
      }
      const __m128i dp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * i));
      const __m128i lo = two(_mm_unpacklo_epi8(sp, zero), _mm_unpacklo_epi8(dp, zero));
      const __m128i hi = two(_mm_unpackhi_epi8(sp, zero), _mm_unpackhi_epi8(dp, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < w; ++i) {
      uint32_t p = Load(s + 4 * i);
      if (modulate) p = Modulate(p, mod[0], mod[1], mod[2], mod[3]);
      if ((p >> 24) == 0) continue;
      Put<true>(d + 4 * i, p);
    }
  }
}

void AllowAvx2Sampling(bool on) {
#if defined(ENG_BLIT_X86)
  g_allowAvx2 = on;
#else
  (void)on;
#endif
}

BlitRect AffineBounds(const AffineCopy& c, BlitRect clip) {
  Inverse inv;
  if (c.srcW <= 0 || c.srcH <= 0 || !Invert(c, inv)) return {};
  double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30;
  for (int k = 0; k < 4; ++k) {
    const double tx = (k & 1) ? c.srcW : 0, ty = (k & 2) ? c.srcH : 0;
    const double x = c.originX + tx * c.axisXx + ty * c.axisYx, y = c.originY + tx * c.axisXy + ty * c.axisYy;
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
  }
  // The bilinear fringe reaches half a texel past the block's edge; a texel
  // may be up to a few pixels wide when magnified.
  const double fringe = 0.5 * std::max({double(std::hypot(c.axisXx, c.axisXy)), double(std::hypot(c.axisYx, c.axisYy)), 1.0}) + 1.0;
  const double bx0 = std::max<double>(clip.x, std::floor(x0 - fringe));
  const double by0 = std::max<double>(clip.y, std::floor(y0 - fringe));
  const double bx1 = std::min<double>(clip.x + clip.w, std::ceil(x1 + fringe));
  const double by1 = std::min<double>(clip.y + clip.h, std::ceil(y1 + fringe));
  if (bx1 <= bx0 || by1 <= by0) return {};
  return {static_cast<int>(bx0), static_cast<int>(by0), static_cast<int>(bx1 - bx0), static_cast<int>(by1 - by0)};
}

void RasterizeAffine(const PixelBlock& src, const AffineCopy& c, BlitRect area, uint8_t* out, int outStride,
                     bool over) {
  if (area.Empty()) return;
  Inverse inv;
  const bool drawable = c.srcW > 0 && c.srcH > 0 && c.srcX >= 0 && c.srcY >= 0 && c.srcX + c.srcW <= src.width &&
                        c.srcY + c.srcH <= src.height && Invert(c, inv);
  if (!drawable) {
    if (over) return;
    for (int row = 0; row < area.h; ++row) std::memset(out + static_cast<size_t>(row) * outStride, 0, area.w * 4u);
    return;
  }
  const bool modulate = c.mod[0] != 255 || c.mod[1] != 255 || c.mod[2] != 255 || c.mod[3] != 255;
  const bool upright = std::fabs(inv.dtx) < 1e-12 && std::fabs(inv.dsy) < 1e-12;
  auto run = [&](auto over) {
    constexpr bool kOver = decltype(over)::value;
#if defined(ENG_BLIT_X86)
    // The eight-pixel sampler beats the column path unless the picture is
    // magnified enough for its runs of like pixels to pay.
    const bool columns = upright && !(UseAvx2() && std::fabs(inv.dsx) > kColumnPathBelow);
#else
    const bool columns = upright;
#endif
    if (c.bilinear && columns) {
      if (modulate) RasterizeUpright<true, kOver>(src, c, inv, area, out, outStride);
      else RasterizeUpright<false, kOver>(src, c, inv, area, out, outStride);
    } else if (c.bilinear) {
      if (modulate) Rasterize<true, true, kOver>(src, c, inv, area, out, outStride);
      else Rasterize<true, false, kOver>(src, c, inv, area, out, outStride);
    } else {
      if (modulate) Rasterize<false, true, kOver>(src, c, inv, area, out, outStride);
      else Rasterize<false, false, kOver>(src, c, inv, area, out, outStride);
    }
  };
  if (over) run(std::true_type{});
  else run(std::false_type{});
}

}  // namespace eng
