// The sampler's and blends' kernels for x86: SSE2 (every x86-64) blends four
// pixels at a time and the four taps of a sample at once; AVX2 with FMA,
// built for every x86 target and chosen at run time where the processor has
// it, samples eight pixels at a time in float (to within a step of the 8-bit
// path: colours are rounded once, not at each lerp) and blends eight pixels
// at a time (the same bytes as SSE2).
#include "engine/render/blit_pixel.h"

#include <algorithm>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define ENG_BLIT_X86 1
#include <immintrin.h>
#endif

namespace eng::blit {

#if defined(__SSE2__)
namespace {

// The four taps blended on premultiplied (or opaque) pixels, all four
// channels of a tap pair at once: down the column first, then along the row.
struct Sse2Mix {
  uint32_t operator()(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, uint32_t fx, uint32_t fy) const {
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
    // Rows as 16-bit channels: [p00 | p10] and [p01 | p11].
    const __m128i top = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(p00)),
                                                             _mm_cvtsi32_si128(static_cast<int>(p10))), zero);
    const __m128i bot = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(p01)),
                                                             _mm_cvtsi32_si128(static_cast<int>(p11))), zero);
    // Each sum stays below 65536 (255 * 256 + 128), read as unsigned.
    const __m128i v = _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(top, _mm_set1_epi16(static_cast<short>(256 - fy))),
                                    _mm_mullo_epi16(bot, _mm_set1_epi16(static_cast<short>(fy)))),
                      half),
        8);
    const __m128i h = _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(v, _mm_set1_epi16(static_cast<short>(256 - fx))),
                                    _mm_mullo_epi16(_mm_srli_si128(v, 8), _mm_set1_epi16(static_cast<short>(fx)))),
                      half),
        8);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(h, h)));
  }
};

// Put's arithmetic, four pixels a step.
void BlendRunSse2(uint8_t* px, int n, uint32_t p) {
  const uint32_t a = p >> 24;
  const __m128i zero = _mm_setzero_si128();
  // The source with alpha read as 255, times a; the target's weight 255 - a.
  const __m128i src = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(p | 0xFF000000u)), zero);
  const __m128i srcA = _mm_mullo_epi16(_mm_unpacklo_epi64(src, src), _mm_set1_epi16(static_cast<short>(a)));
  const __m128i k = _mm_set1_epi16(static_cast<short>(255 - a)), round = _mm_set1_epi16(128);
  auto blend = [&](__m128i d) {  // two pixels as 16-bit channels
    __m128i x = _mm_add_epi16(_mm_add_epi16(srcA, _mm_mullo_epi16(d, k)), round);
    return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
  };
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + 4 * i));
    const __m128i lo = blend(_mm_unpacklo_epi8(d, zero)), hi = blend(_mm_unpackhi_epi8(d, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(px + 4 * i), _mm_packus_epi16(lo, hi));
  }
  BlendRunScalar(px + 4 * i, n - i, p);
}

// Modulated, then blended over the target, four pixels a step; four clear
// texels are skipped and four opaque unmodulated ones copied.
void BlendCopyRowSse2(const uint8_t* s, uint8_t* d, int w, const uint8_t mod[4]) {
  const bool modulate = mod[0] != 255 || mod[1] != 255 || mod[2] != 255 || mod[3] != 255;
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1), round = _mm_set1_epi16(128);
  const __m128i k255 = _mm_set1_epi16(255);
  const __m128i m16 = _mm_setr_epi16(mod[0], mod[1], mod[2], mod[3], mod[0], mod[1], mod[2], mod[3]);
  const __m128i alphaLane = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
  // Two pixels as 16-bit channels: modulated (x / 255 truncated is
  // (x + 1 + (x >> 8)) >> 8 for x up to 255 * 255), then blended over two
  // target pixels (the alpha lane blends 255 * a + da * (255 - a)).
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
  int i = 0;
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
  BlendCopyScalar(s + 4 * i, d + 4 * i, w - i, mod);
}

const Kernels kSse2 = {
    {{BilinearRunOf<Sse2Mix, false, false>, BilinearRunOf<Sse2Mix, false, true>},
     {BilinearRunOf<Sse2Mix, true, false>, BilinearRunOf<Sse2Mix, true, true>}},
    BlendRunSse2,
    BlendCopyRowSse2,
    false,
};

}  // namespace
#endif  // __SSE2__

#if defined(ENG_BLIT_X86) && defined(__SSE2__)
namespace {

#define ENG_AVX2 __attribute__((target("avx2,fma")))
constexpr float kOne = 65536.0f;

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

// The texels at `idx` (0..7) of the eight from `r` on.
ENG_AVX2 inline __m256i PickAvx2(const uint8_t* r, __m256i idx) {
  return _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(r)), idx);
}

// Channel `shift` of eight opaque samples: the taps' weighted sum, rounded.
ENG_AVX2 inline __m256i OpaqueChannelAvx2(__m256i p00, __m256i p10, __m256i p01, __m256i p11, __m256 w00, __m256 w10,
                                          __m256 w01, __m256 w11, int shift) {
  __m256 c = _mm256_mul_ps(w00, ChannelAvx2(p00, shift));
  c = _mm256_fmadd_ps(w10, ChannelAvx2(p10, shift), c);
  c = _mm256_fmadd_ps(w01, ChannelAvx2(p01, shift), c);
  c = _mm256_fmadd_ps(w11, ChannelAvx2(p11, shift), c);
  return _mm256_min_epi32(_mm256_cvtps_epi32(c), _mm256_set1_epi32(255));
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
    for (int i = 0; i < n; ++i, s += ds, t += dt) BilinearPixel<Sse2Mix, kModulate, kOver>(k, s, t, px + 4 * i);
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
    __m256i p00, p10, p01, p11;
    // A near-identity copy (a slight tilt, squash or scale): the eight
    // pixels' taps lie in one pair of rows within nine neighbouring texels,
    // so four loads and a permute per tap give the same taps as the gather.
    const int s0 = _mm256_extract_epi32(sc, 0), s7 = _mm256_extract_epi32(sc, 7);
    const int sLo = std::min(s0, s7), t0 = _mm256_extract_epi32(tc, 0);
    if (!edge && t0 == _mm256_extract_epi32(tc, 7) && std::abs(s7 - s0) <= 7 && sLo + 8 < k.sw) {
      const uint8_t* q = k.base + t0 * k.stride + static_cast<std::ptrdiff_t>(sLo) * 4;
      const __m256i idx = _mm256_sub_epi32(sc, _mm256_set1_epi32(sLo));
      p00 = PickAvx2(q, idx);
      p10 = PickAvx2(q + 4, idx);
      p01 = PickAvx2(q + stride, idx);
      p11 = PickAvx2(q + stride + 4, idx);
    } else {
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
      p00 = EvenWordsAvx2(row0[0], row0[1]);
      p10 = OddWordsAvx2(row0[0], row0[1]);
      p01 = EvenWordsAvx2(row1[0], row1[1]);
      p11 = OddWordsAvx2(row1[0], row1[1]);
    }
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
    if constexpr (!kModulate) {
      // Eight samples inside an opaque stretch (most of a picture's
      // inside): the weights sum to one, so the colour is the plain
      // weighted sum and the layer is opaque, stored over the target as the
      // blend would leave it (255 a + d 0). Rounded as below, within a step.
      const __m256i solid = _mm256_and_si256(_mm256_and_si256(p00, p10), _mm256_and_si256(p01, p11));
      if (!edge && _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_srli_epi32(solid, 24), _mm256_set1_epi32(255))) == -1) {
        const __m256 w00 = _mm256_mul_ps(gx, gy), w10 = _mm256_mul_ps(fx, gy);
        const __m256 w01 = _mm256_mul_ps(gx, fy), w11 = _mm256_mul_ps(fx, fy);
        const __m256i out = _mm256_or_si256(
            _mm256_or_si256(OpaqueChannelAvx2(p00, p10, p01, p11, w00, w10, w01, w11, 0),
                            _mm256_slli_epi32(OpaqueChannelAvx2(p00, p10, p01, p11, w00, w10, w01, w11, 8), 8)),
            _mm256_or_si256(_mm256_slli_epi32(OpaqueChannelAvx2(p00, p10, p01, p11, w00, w10, w01, w11, 16), 16),
                            _mm256_set1_epi32(static_cast<int>(0xFF000000u))));
        if (partial) _mm256_maskstore_epi32(reinterpret_cast<int*>(o), live, out);
        else _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), out);
        continue;
      }
    }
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

// BlendRunSse2's arithmetic, eight pixels a step.
ENG_AVX2 void BlendRunAvx2(uint8_t* px, int n, uint32_t p) {
  const uint32_t a = p >> 24;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i src = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(p | 0xFF000000u)), zero);
  const __m256i srcA = _mm256_mullo_epi16(src, _mm256_set1_epi16(static_cast<short>(a)));
  const __m256i k = _mm256_set1_epi16(static_cast<short>(255 - a)), round = _mm256_set1_epi16(128);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + 4 * i));
    __m256i lo = _mm256_add_epi16(_mm256_add_epi16(srcA, _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), k)), round);
    __m256i hi = _mm256_add_epi16(_mm256_add_epi16(srcA, _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), k)), round);
    lo = _mm256_srli_epi16(_mm256_add_epi16(lo, _mm256_srli_epi16(lo, 8)), 8);
    hi = _mm256_srli_epi16(_mm256_add_epi16(hi, _mm256_srli_epi16(hi, 8)), 8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(px + 4 * i), _mm256_packus_epi16(lo, hi));
  }
  BlendRunSse2(px + 4 * i, n - i, p);
}

// BlendCopyRowSse2's arithmetic, eight pixels a step.
ENG_AVX2 void BlendCopyRowAvx2(const uint8_t* s, uint8_t* d, int w, const uint8_t mod[4]) {
  const bool modulate = mod[0] != 255 || mod[1] != 255 || mod[2] != 255 || mod[3] != 255;
  const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi16(1), round = _mm256_set1_epi16(128);
  const __m256i k255 = _mm256_set1_epi16(255);
  const __m256i m16 = _mm256_setr_epi16(mod[0], mod[1], mod[2], mod[3], mod[0], mod[1], mod[2], mod[3], mod[0], mod[1],
                                        mod[2], mod[3], mod[0], mod[1], mod[2], mod[3]);
  const __m256i alphaLane = _mm256_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1);
  const __m256i alphaBits = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  int i = 0;
  for (; i + 8 <= w; i += 8) {
    const __m256i sp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * i));
    const __m256i alpha = _mm256_and_si256(sp, alphaBits);
    if (_mm256_testz_si256(sp, alphaBits)) continue;  // eight transparent texels
    if (!modulate && _mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, alphaBits)) == -1) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * i), sp);  // eight opaque texels
      continue;
    }
    const __m256i dp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + 4 * i));
    __m256i half[2];
    for (int h = 0; h < 2; ++h) {
      __m256i c = h ? _mm256_unpackhi_epi8(sp, zero) : _mm256_unpacklo_epi8(sp, zero);
      const __m256i t = h ? _mm256_unpackhi_epi8(dp, zero) : _mm256_unpacklo_epi8(dp, zero);
      if (modulate) {
        const __m256i x = _mm256_mullo_epi16(c, m16);
        c = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(x, one), _mm256_srli_epi16(x, 8)), 8);
      }
      const __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(c, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
      c = _mm256_or_si256(_mm256_andnot_si256(alphaLane, c), _mm256_and_si256(alphaLane, k255));
      const __m256i x = _mm256_add_epi16(
          _mm256_add_epi16(_mm256_mullo_epi16(c, a), _mm256_mullo_epi16(t, _mm256_sub_epi16(k255, a))), round);
      half[h] = _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * i), _mm256_packus_epi16(half[0], half[1]));
  }
  BlendCopyRowSse2(s + 4 * i, d + 4 * i, w - i, mod);
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return has;
}

}  // namespace
#endif  // ENG_BLIT_X86

const Kernels* Sse2Kernels() {
#if defined(__SSE2__)
  return &kSse2;
#else
  return nullptr;
#endif
}

const Kernels* Avx2Kernels() {
#if defined(ENG_BLIT_X86) && defined(__SSE2__)
  static const Kernels k = {
      {{BilinearRunAvx2<false, false>, BilinearRunAvx2<false, true>},
       {BilinearRunAvx2<true, false>, BilinearRunAvx2<true, true>}},
      BlendRunAvx2,
      BlendCopyRowAvx2,
      true,
  };
  return HasAvx2() ? &k : nullptr;
#else
  return nullptr;
#endif
}

}  // namespace eng::blit
