// The painting kernels for x86: SSE2 (every x86-64 processor) and AVX2
// (built for every x86 target with target attributes, chosen where the
// processor has it). Both give the portable table's bytes.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && defined(__SSE2__)

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/paint/paint_kernels_common.h"

namespace eng::paint {

namespace {

// [SECTION] SSE2
// One row of stamps (PaintKernels::maxStampsRow) in blocks of 16: a block
// takes the max of every stamp overlapping it (a sliding window over the
// sorted list), then meets the row once: one load and one store per block
// however many stamps overlap, and no stamp's store feeds the next stamp's
// load.
void MaxStampsRowSse2(const StampBatchRow& b, const StampOrigin* q, int n) {
  uint8_t* r = b.raw;
  int lo = 0, hi = 0;
  for (int bx = b.xs; bx < b.xe; bx += 16) {
    if (bx >= b.f0 && bx + 16 <= b.f1) {
      std::memset(r + bx, 255, 16);
      continue;
    }
    while (lo < n && q[lo].x0 + b.bw <= bx) ++lo;
    while (hi < n && q[hi].x0 < bx + 16) ++hi;
    const int len = std::min(16, b.xe - bx);
    __m128i acc = _mm_setzero_si128();
    for (int j = lo; j < hi; ++j) {
      const unsigned sy = static_cast<unsigned>(b.y - q[j].y0);
      if (sy >= static_cast<unsigned>(b.bh)) continue;
      acc = _mm_max_epu8(acc, _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                                  b.stamp + static_cast<size_t>(sy) * b.stride + (bx - q[j].x0))));
    }
    if (len == 16) {
      __m128i* d = reinterpret_cast<__m128i*>(r + bx);
      _mm_storeu_si128(d, _mm_max_epu8(_mm_loadu_si128(d), acc));
      continue;
    }
    alignas(16) uint8_t t[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(t), acc);
    for (int i = 0; i < len; ++i) r[bx + i] = std::max(r[bx + i], t[i]);
  }
}

// One row: dst[i] = base[i] under coverage from raw[i], gated by gate[i]
// (the stroke's mask & lock, PrepareGate).
//
// Eight pixels at a time in 16-bit lanes (one lane a channel). Where the
// source is transparent or opaque, or the coverage is 0 or full, the "over"
// above needs no division: with sA = 255 the weights sum to 255 x 255 and
//   out = (c a + s (255 - a)) / 255   (alpha: 255),
// with sA = 0 the colour is c and the alpha (255 a + 0) / 255 = a; the same
// lane formula gives both once the colour lanes of transparent pixels take
// c. Those groups run without a branch per pixel and give exactly what the
// division gives (x / 255 never lies on a half, so both round alike). A
// group with a translucent source under partial coverage (the soft rim of
// one stroke under another) takes the division pixel by pixel.
template <bool kAdditive, bool kOnBlack>
void CompositeRowT(const uint8_t* base, const uint8_t* raw, const uint8_t* gate, uint8_t* dst, int n,
                   const PaintColor& p) {
  int i = 0;
  const __m128i zero = _mm_setzero_si128(), k128 = _mm_set1_epi16(128), k255 = _mm_set1_epi16(255);
  // x / 255 rounded, for x in 0..255 x 255: ((x + 128) 257) >> 16.
  const __m128i k257 = _mm_set1_epi16(257);
  auto div255 = [&](__m128i x) { return _mm_mulhi_epu16(_mm_add_epi16(x, k128), k257); };
  const __m128i c = _mm_setr_epi16(static_cast<short>(p.r), static_cast<short>(p.g), static_cast<short>(p.b), 255,
                                   static_cast<short>(p.r), static_cast<short>(p.g), static_cast<short>(p.b), 255);
  const __m128i colourLanes = _mm_setr_epi16(-1, -1, -1, 0, -1, -1, -1, 0);
  const __m128i black = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i colA = _mm_set1_epi16(static_cast<short>(p.a));
  const __m128i alphaBits = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i midAlpha = _mm_set1_epi32(static_cast<int>(0xFE000000u)), alphaOne = _mm_set1_epi32(0x01000000);
  const __m128i colour = _mm_set1_epi32(static_cast<int>(p.r | p.g << 8 | p.b << 16));
  const __m128i one32 = _mm_set1_epi32(1), byte32 = _mm_set1_epi32(255);
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 cf[3] = {_mm_set1_ps(static_cast<float>(p.r)), _mm_set1_ps(static_cast<float>(p.g)),
                        _mm_set1_ps(static_cast<float>(p.b))};
  for (; i + 8 <= n; i += 8) {
    __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(raw + i)), zero);
    if (p.a != 255) a = div255(_mm_mullo_epi16(a, colA));
    const __m128i g8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(gate + i));
    a = div255(_mm_mullo_epi16(a, _mm_unpacklo_epi8(g8, zero)));
    const __m128i w0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + 4 * i));
    const __m128i w1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + 4 * i + 16));
    if (!kAdditive) {
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(_mm_or_si128(w0, w1), alphaBits), zero)) == 0xFFFF) {
        // Every source transparent (a fresh surface): the colour itself at
        // alpha a; a = 0 keeps the source.
        const __m128i a0 = _mm_unpacklo_epi16(a, zero), a1 = _mm_unpackhi_epi16(a, zero);
        const __m128i k0 = _mm_cmpeq_epi32(a0, zero), k1 = _mm_cmpeq_epi32(a1, zero);
        const __m128i o0 = _mm_or_si128(_mm_slli_epi32(a0, 24), colour), o1 = _mm_or_si128(_mm_slli_epi32(a1, 24), colour);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i),
                         _mm_or_si128(_mm_and_si128(k0, w0), _mm_andnot_si128(k0, o0)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i + 16),
                         _mm_or_si128(_mm_and_si128(k1, w1), _mm_andnot_si128(k1, o1)));
        continue;
      }
    }
    // Translucent sources (alpha 1..254: alpha + 1 >= 2) need a closer look.
    const __m128i mid = _mm_and_si128(_mm_or_si128(_mm_add_epi32(w0, alphaOne), _mm_add_epi32(w1, alphaOne)), midAlpha);
    if (!kAdditive && _mm_movemask_epi8(_mm_cmpeq_epi32(mid, zero)) != 0xFFFF) {
      const __m128i sa = _mm_packs_epi32(_mm_srli_epi32(w0, 24), _mm_srli_epi32(w1, 24));
      const __m128i partial =
          _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi16(sa, zero), _mm_cmplt_epi16(sa, k255)),
                        _mm_and_si128(_mm_cmpgt_epi16(a, zero), _mm_cmplt_epi16(a, k255)));
      if (_mm_movemask_epi8(partial)) {
        // The division, four pixels at a time in float (weights as above).
        const __m128i ws = _mm_mullo_epi16(sa, _mm_sub_epi16(k255, a)), wc = _mm_mullo_epi16(a, k255);
        const __m128i sum = _mm_add_epi16(ws, wc), outA = div255(sum);
        const __m128i aZero = _mm_cmpeq_epi16(a, zero);
        for (int h = 0; h < 2; ++h) {
          const __m128i w = h ? w1 : w0;
          auto wide = [&](__m128i v) { return h ? _mm_unpackhi_epi16(v, zero) : _mm_unpacklo_epi16(v, zero); };
          const __m128i sum32 = wide(sum);
          // sum is 0 only where a is 0, which keeps the source below.
          const __m128 inv = _mm_div_ps(_mm_set1_ps(1.0f), _mm_cvtepi32_ps(_mm_or_si128(
                                                                 sum32, _mm_and_si128(_mm_cmpeq_epi32(sum32, zero), one32))));
          const __m128 fws = _mm_cvtepi32_ps(wide(ws)), fwc = _mm_cvtepi32_ps(wide(wc));
          __m128i out = _mm_slli_epi32(wide(outA), 24);
          for (int ch = 0; ch < 3; ++ch) {
            const __m128 sc = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(w, 8 * ch), byte32));
            const __m128 v = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(cf[ch], fwc), _mm_mul_ps(sc, fws)), inv), half);
            out = _mm_or_si128(out, _mm_slli_epi32(_mm_cvttps_epi32(v), 8 * ch));
          }
          __m128i keep = _mm_cmpeq_epi32(wide(aZero), _mm_set1_epi32(0xFFFF));  // a = 0, per word
          if (!kOnBlack) keep = _mm_or_si128(keep, _mm_cmpeq_epi32(w, black));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i + 16 * h),
                           _mm_or_si128(_mm_and_si128(keep, w), _mm_andnot_si128(keep, out)));
        }
        continue;
      }
    }
    __m128i blk0 = zero, blk1 = zero;
    if (!kOnBlack) {
      blk0 = _mm_cmpeq_epi32(w0, black);
      blk1 = _mm_cmpeq_epi32(w1, black);
    }
    // Per pixel pair: four lanes of each pixel's coverage and keep flags.
    const __m128i t0 = _mm_unpacklo_epi16(a, a), t1 = _mm_unpackhi_epi16(a, a);
    // Opaque groups (painting over paint) need no transparent-source fix.
    const bool opaque =
        _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(_mm_and_si128(w0, w1), alphaBits), alphaBits)) == 0xFFFF;
    auto pair = [&](__m128i A, __m128i s, __m128i keepBlack) {
      __m128i r;
      if (kAdditive) {
        r = _mm_min_epi16(_mm_add_epi16(s, div255(_mm_mullo_epi16(c, A))), k255);
      } else {
        r = div255(_mm_add_epi16(_mm_mullo_epi16(c, A), _mm_mullo_epi16(s, _mm_sub_epi16(k255, A))));
        if (!opaque) {
          // Transparent sources take the colour itself.
          const __m128i sAlpha =
              _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
          const __m128i clear = _mm_and_si128(_mm_cmpeq_epi16(sAlpha, zero), colourLanes);
          r = _mm_or_si128(_mm_andnot_si128(clear, r), _mm_and_si128(clear, c));
        }
      }
      const __m128i keep = _mm_or_si128(_mm_cmpeq_epi16(A, zero), keepBlack);
      return _mm_or_si128(_mm_and_si128(keep, s), _mm_andnot_si128(keep, r));
    };
    const __m128i o0 = pair(_mm_unpacklo_epi32(t0, t0), _mm_unpacklo_epi8(w0, zero), _mm_unpacklo_epi32(blk0, blk0));
    const __m128i o1 = pair(_mm_unpackhi_epi32(t0, t0), _mm_unpackhi_epi8(w0, zero), _mm_unpackhi_epi32(blk0, blk0));
    const __m128i o2 = pair(_mm_unpacklo_epi32(t1, t1), _mm_unpacklo_epi8(w1, zero), _mm_unpacklo_epi32(blk1, blk1));
    const __m128i o3 = pair(_mm_unpackhi_epi32(t1, t1), _mm_unpackhi_epi8(w1, zero), _mm_unpackhi_epi32(blk1, blk1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), _mm_packus_epi16(o0, o1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i + 16), _mm_packus_epi16(o2, o3));
  }
  CompositePixels(base + 4 * i, raw + i, gate + i, dst + 4 * i, n - i, p);
}

void CompositeRowSse2(const uint8_t* base, const uint8_t* raw, const uint8_t* gate, uint8_t* dst, int n,
                      const PaintColor& p) {
  if (p.additive) {
    if (p.onBlack) CompositeRowT<true, true>(base, raw, gate, dst, n, p);
    else CompositeRowT<true, false>(base, raw, gate, dst, n, p);
  } else {
    if (p.onBlack) CompositeRowT<false, true>(base, raw, gate, dst, n, p);
    else CompositeRowT<false, false>(base, raw, gate, dst, n, p);
  }
}

// Chunk c's coverage raised by the scratch t (32 bytes, 16-byte aligned).
void RaiseChunkSse2(const PaintRow& r, int c, const uint8_t* t, bool& rose, bool& full) {
  const int a = c * kRowChunk, len = std::min(kRowChunk, r.w - a);
  if (len != kRowChunk) {
    RaiseChunkBytes(r, c, t, rose, full);
    return;
  }
  const bool fullRun = a >= r.f0 && a + kRowChunk <= r.f1;
  const __m128i ones = _mm_set1_epi8(-1);
  __m128i* d = reinterpret_cast<__m128i*>(r.raw + a);
  const __m128i o0 = _mm_loadu_si128(d), o1 = _mm_loadu_si128(d + 1);
  const __m128i n0 = fullRun ? ones : _mm_max_epu8(o0, _mm_load_si128(reinterpret_cast<const __m128i*>(t)));
  const __m128i n1 = fullRun ? ones : _mm_max_epu8(o1, _mm_load_si128(reinterpret_cast<const __m128i*>(t + 16)));
  rose = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(n0, o0), _mm_cmpeq_epi8(n1, o1))) != 0xFFFF;
  full = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(n0, n1), ones)) == 0xFFFF;
  if (rose) {
    _mm_storeu_si128(d, n0);
    _mm_storeu_si128(d + 1, n1);
  }
}

void ScatterStampsSse2(uint8_t* acc, const uint8_t* srow, int sx0, int sw, const StampOrigin* q, int n, int w) {
  const int nb = ScatterBlocks(sw);
  for (int k = 0; k < n; ++k) {
    const int x = q[k].x0 + sx0;
    if (x + sw <= 0 || x >= w) continue;
    const int bx = x & ~(kRowChunk - 1);  // floor to a block (two's complement)
    const uint8_t* src = srow + (bx - q[k].x0);
    uint8_t* d = acc + bx;
    for (int b = 0; b < nb * kRowChunk; b += 16) {
      __m128i* o = reinterpret_cast<__m128i*>(d + b);
      _mm_store_si128(o, _mm_max_epu8(_mm_load_si128(o), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + b))));
    }
  }
}

struct Sse2 {
  static void RaiseChunk(const PaintRow& r, int c, const uint8_t* t, bool& rose, bool& full) {
    RaiseChunkSse2(r, c, t, rose, full);
  }
  static void CompositeRow(const uint8_t* base, const uint8_t* raw, const uint8_t* gate, uint8_t* dst, int n,
                           const PaintColor& p) {
    CompositeRowSse2(base, raw, gate, dst, n, p);
  }
};

// [SECTION] AVX2
__attribute__((target("avx2"))) void MaxStampsRowAvx2(const StampBatchRow& b, const StampOrigin* q, int n) {
  uint8_t* raw = b.raw;
  int lo = 0, hi = 0;
  const __m256i full = _mm256_set1_epi8(-1);
  for (int bx = b.xs; bx < b.xe; bx += 32) {
    if (bx >= b.f0 && bx + 32 <= b.f1) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(raw + bx), full);
      continue;
    }
    while (lo < n && q[lo].x0 + b.bw <= bx) ++lo;
    while (hi < n && q[hi].x0 < bx + 32) ++hi;
    __m256i acc = _mm256_setzero_si256();
    for (int j = lo; j < hi; ++j) {
      const unsigned sy = static_cast<unsigned>(b.y - q[j].y0);
      if (sy >= static_cast<unsigned>(b.bh)) continue;
      acc = _mm256_max_epu8(acc, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(
                                     b.stamp + static_cast<size_t>(sy) * b.stride + (bx - q[j].x0))));
    }
    uint8_t* d = raw + bx;
    if (b.xe - bx >= 32) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                          _mm256_max_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(d)), acc));
    } else {
      alignas(32) uint8_t t[32];
      _mm256_store_si256(reinterpret_cast<__m256i*>(t), acc);
      for (int i = 0; i < b.xe - bx; ++i) d[i] = std::max(d[i], t[i]);
    }
  }
}

// Replace blending, eight pixels a step in 256-bit lanes, for machines with
// AVX2. The same arithmetic as CompositeRowT (so the same bytes), with the
// cases a stroke meets most taken whole: no coverage (the pixel keeps what
// it holds, which is its source), full coverage (the colour itself, opaque),
// transparent sources (the colour at alpha a) and sources that are each
// transparent or opaque (the lerp). A group with a translucent source under
// partial coverage goes to CompositeRowT for its division.
// Some of the eight pixels `w` has a translucent source (alpha 1..254)
// under partial coverage `a32` (1..254): the blend needs the division.
__attribute__((target("avx2"))) inline bool NeedsDivisionAvx2(__m256i w, __m256i a32) {
  const __m256i zero = _mm256_setzero_si256(), one32 = _mm256_set1_epi32(1), k254 = _mm256_set1_epi32(254);
  const __m256i sa = _mm256_srli_epi32(w, 24);
  const __m256i midS = _mm256_cmpgt_epi32(k254, _mm256_sub_epi32(sa, one32));  // sa - 1 in 0..253 (signed)
  const __m256i midA = _mm256_cmpgt_epi32(k254, _mm256_sub_epi32(a32, one32));
  return !_mm256_testz_si256(_mm256_and_si256(_mm256_cmpgt_epi32(sa, zero), midS),
                             _mm256_and_si256(_mm256_cmpgt_epi32(a32, zero), midA));
}

// Eight pixels `w` (straight alpha) under coverage `a32` (one per 32-bit
// lane) of colour `c` (16-bit lanes R G B 255, twice; `colour` the same as
// packed words without alpha): (c a + s (255 - a)) / 255 per channel,
// rounded as ((x + 128) 257) >> 16; transparent sources take the colour
// itself in their colour channels; the `keep` lanes stay `w`.
__attribute__((target("avx2"))) inline __m256i OverAvx2(__m256i c, __m256i colour, __m256i a32, __m256i w,
                                                        __m256i keep) {
  const __m256i zero = _mm256_setzero_si256(), k128 = _mm256_set1_epi16(128), k257 = _mm256_set1_epi16(257),
                k255 = _mm256_set1_epi16(255), alphaBits = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i a2 = _mm256_or_si256(a32, _mm256_slli_epi32(a32, 16));
  const __m256i aLo = _mm256_unpacklo_epi32(a2, a2), aHi = _mm256_unpackhi_epi32(a2, a2);
  const __m256i sLo = _mm256_unpacklo_epi8(w, zero), sHi = _mm256_unpackhi_epi8(w, zero);
  const __m256i xLo = _mm256_add_epi16(_mm256_mullo_epi16(c, aLo), _mm256_mullo_epi16(sLo, _mm256_sub_epi16(k255, aLo)));
  const __m256i xHi = _mm256_add_epi16(_mm256_mullo_epi16(c, aHi), _mm256_mullo_epi16(sHi, _mm256_sub_epi16(k255, aHi)));
  __m256i r = _mm256_packus_epi16(_mm256_mulhi_epu16(_mm256_add_epi16(xLo, k128), k257),
                                  _mm256_mulhi_epu16(_mm256_add_epi16(xHi, k128), k257));
  const __m256i clear = _mm256_cmpeq_epi32(_mm256_and_si256(w, alphaBits), zero);
  r = _mm256_blendv_epi8(r, _mm256_or_si256(colour, _mm256_and_si256(r, alphaBits)), clear);
  return _mm256_blendv_epi8(r, w, keep);
}

template <bool kOnBlack>
__attribute__((target("avx2"))) void CompositeRowAvx2(const uint8_t* base, const uint8_t* raw, const uint8_t* gate,
                                                      uint8_t* dst, int n, const PaintColor& p) {
  const __m128i zero8 = _mm_setzero_si128(), ones8 = _mm_set1_epi8(-1), k128x = _mm_set1_epi16(128),
                k257x = _mm_set1_epi16(257), colAx = _mm_set1_epi16(static_cast<short>(p.a));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i alphaBits = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i colour = _mm256_set1_epi32(static_cast<int>(p.r | p.g << 8 | p.b << 16));
  const __m256i solid = _mm256_or_si256(colour, alphaBits);
  const __m256i c = _mm256_set1_epi64x(static_cast<long long>(static_cast<uint64_t>(p.r) | static_cast<uint64_t>(p.g) << 16 |
                                                              static_cast<uint64_t>(p.b) << 32 | uint64_t{255} << 48));
  const __m256i ones = _mm256_set1_epi8(-1);
  int i = 0;
  while (i + 8 <= n) {
    if (i + 32 <= n) {
      // 32 pixels at once where the stroke's coverage is all zero (nothing
      // changes) or all full under an open gate (the colour, opaque).
      const __m256i raw32 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(raw + i));
      if (_mm256_testz_si256(raw32, raw32)) {
        i += 32;
        continue;
      }
      if (p.a == 255) {
        const __m256i gate32 = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(gate + i)), raw32);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(gate32, ones)) == -1) {
          for (int q = 0; q < 4; ++q) {
            __m256i* out = reinterpret_cast<__m256i*>(dst + 4 * i + 32 * q);
            if (kOnBlack) {
              _mm256_storeu_si256(out, solid);
            } else {
              const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + 4 * i + 32 * q));
              _mm256_storeu_si256(out, _mm256_blendv_epi8(solid, w, _mm256_cmpeq_epi32(w, alphaBits)));
            }
          }
          i += 32;
          continue;
        }
      }
    }
    const int g = i;  // this group of eight
    i += 8;
    const __m128i raw8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(raw + g));
    const __m128i g8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(gate + g));
    __m128i a8 = raw8;
    const bool fullGate = (_mm_movemask_epi8(_mm_cmpeq_epi8(g8, ones8)) & 0xFF) == 0xFF;
    if (p.a != 255 || !fullGate) {
      __m128i a = _mm_unpacklo_epi8(raw8, zero8);
      if (p.a != 255) a = _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(a, colAx), k128x), k257x);
      if (!fullGate) a = _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(a, _mm_unpacklo_epi8(g8, zero8)), k128x), k257x);
      a8 = _mm_packus_epi16(a, a);
    }
    if ((_mm_movemask_epi8(_mm_cmpeq_epi8(a8, zero8)) & 0xFF) == 0xFF) continue;  // keeps its source
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + 4 * g));
    __m256i* out = reinterpret_cast<__m256i*>(dst + 4 * g);
    const __m256i blk = kOnBlack ? zero : _mm256_cmpeq_epi32(w, alphaBits);
    if ((_mm_movemask_epi8(_mm_cmpeq_epi8(a8, ones8)) & 0xFF) == 0xFF) {
      _mm256_storeu_si256(out, kOnBlack ? solid : _mm256_blendv_epi8(solid, w, blk));
      continue;
    }
    const __m256i a32 = _mm256_cvtepu8_epi32(a8);
    const __m256i keep = _mm256_or_si256(_mm256_cmpeq_epi32(a32, zero), blk);
    if (_mm256_testz_si256(w, alphaBits)) {
      // Every source transparent: the colour at alpha a.
      _mm256_storeu_si256(out, _mm256_blendv_epi8(_mm256_or_si256(colour, _mm256_slli_epi32(a32, 24)), w, keep));
      continue;
    }
    // Translucent source (alpha 1..254) under partial coverage: the division.
    if (NeedsDivisionAvx2(w, a32)) {
      CompositeRowT<false, kOnBlack>(base + 4 * g, raw + g, gate + g, dst + 4 * g, 8, p);
      continue;
    }
    _mm256_storeu_si256(out, OverAvx2(c, colour, a32, w, keep));
  }
  if (i < n) CompositeRowT<false, kOnBlack>(base + 4 * i, raw + i, gate + i, dst + 4 * i, n - i, p);
}

void CompositeRowAvx2Any(const uint8_t* base, const uint8_t* raw, const uint8_t* gate, uint8_t* dst, int n,
                         const PaintColor& p) {
  if (p.additive) {
    CompositeRowSse2(base, raw, gate, dst, n, p);
    return;
  }
  if (p.onBlack) CompositeRowAvx2<true>(base, raw, gate, dst, n, p);
  else CompositeRowAvx2<false>(base, raw, gate, dst, n, p);
}

struct Avx2 {
  static void RaiseChunk(const PaintRow& r, int c, const uint8_t* t, bool& rose, bool& full) {
    RaiseChunkSse2(r, c, t, rose, full);
  }
  static void CompositeRow(const uint8_t* base, const uint8_t* raw, const uint8_t* gate, uint8_t* dst, int n,
                           const PaintColor& p) {
    CompositeRowAvx2Any(base, raw, gate, dst, n, p);
  }
};

// The same row for machines with AVX2, replace blending: a chunk is 32
// coverage bytes in one register and its 32 pixels in four. The arithmetic
// is CompositeRowT's (so the bytes are the same): no coverage keeps the
// source, full coverage lays the colour itself (opaque); otherwise the
// chunk goes by its sources: all transparent take the colour at alpha a,
// all opaque the lerp (neither needs a per-pixel fix), a mix the lerp with
// the transparent ones' fix, and a group of eight with a translucent
// source under partial coverage goes to CompositeRowT for its division.
// Each group of eight is blended and stored in turn. The row's last chunk,
// when the row ends inside it, goes to RowWalk<Avx2>::PaintChunk.
// x * m / 255 rounded, per byte (in 16-bit lanes: ((x m + 128) 257) >> 16);
// mLo, mHi: m's bytes of the low and high half of each 128-bit lane, widened.
__attribute__((target("avx2"))) inline __m256i ScaleBytesAvx2(__m256i x, __m256i mLo, __m256i mHi) {
  const __m256i zero = _mm256_setzero_si256(), k128 = _mm256_set1_epi16(128), k257 = _mm256_set1_epi16(257);
  const __m256i lo = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(x, zero), mLo), k128), k257);
  const __m256i hi = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(x, zero), mHi), k128), k257);
  return _mm256_packus_epi16(lo, hi);
}

__attribute__((target("avx2"))) void ScatterStampsAvx2(uint8_t* acc, const uint8_t* srow, int sx0, int sw,
                                                       const StampOrigin* q, int n, int w) {
  const int nb = ScatterBlocks(sw);
  for (int k = 0; k < n; ++k) {
    const int x = q[k].x0 + sx0;
    if (x + sw <= 0 || x >= w) continue;
    const int bx = x & ~(kRowChunk - 1);
    const uint8_t* src = srow + (bx - q[k].x0);
    __m256i* d = reinterpret_cast<__m256i*>(acc + bx);
    for (int b = 0; b < nb; ++b)
      _mm256_store_si256(d + b, _mm256_max_epu8(_mm256_load_si256(d + b),
                                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 32 * b))));
  }
}

// Byte shuffles that spread a chunk's 32 coverage bytes over its pixels'
// lanes. Group k (pixels 8k..8k + 7) reads the 16-byte half k / 2 of the
// coverage, broadcast to both 128-bit lanes, at byte offset o = 8 (k % 2);
// lane 0 of a pixel register holds pixels o..o + 3 of that half, lane 1
// o + 4..o + 7. kSpreadAlpha: each pixel's coverage in its alpha byte.
constexpr int8_t kZ = -128;  // pshufb: a zero byte
#define ENG_PAINT_SPREAD_ALPHA(p) kZ, kZ, kZ, p, kZ, kZ, kZ, p + 1, kZ, kZ, kZ, p + 2, kZ, kZ, kZ, p + 3
alignas(32) constexpr int8_t kSpreadAlpha[2][32] = {{ENG_PAINT_SPREAD_ALPHA(0), ENG_PAINT_SPREAD_ALPHA(4)},
                                                    {ENG_PAINT_SPREAD_ALPHA(8), ENG_PAINT_SPREAD_ALPHA(12)}};
#undef ENG_PAINT_SPREAD_ALPHA
// A group's (255 - a, a) byte pairs (pixel i at bytes 2i, 2i + 1 of each
// 128-bit lane) spread over the channel pairs unpacklo / unpackhi make of
// the group's pixels (lane 0: pixels 0, 1 | 2, 3; lane 1: 4, 5 | 6, 7).
#define ENG_PAINT_PAIR4(i) 2 * (i), 2 * (i) + 1, 2 * (i), 2 * (i) + 1, 2 * (i), 2 * (i) + 1, 2 * (i), 2 * (i) + 1
alignas(32) constexpr int8_t kPairLo[32] = {ENG_PAINT_PAIR4(0), ENG_PAINT_PAIR4(1), ENG_PAINT_PAIR4(4), ENG_PAINT_PAIR4(5)};
alignas(32) constexpr int8_t kPairHi[32] = {ENG_PAINT_PAIR4(2), ENG_PAINT_PAIR4(3), ENG_PAINT_PAIR4(6), ENG_PAINT_PAIR4(7)};
#undef ENG_PAINT_PAIR4

__attribute__((target("avx2"))) inline __m256i LoadSpread(const int8_t* m) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(m));
}

// The max of the row's stamps over pixels [a, a + 32), kept in registers
// (no scratch: a chain of stores and reloads through one block is what a
// scatter pays). The stamps overlapping the block form a window of the
// sorted list that only moves right as a does: [lo, hi) carries over from
// the row's previous block. A stamp's load at a - x0 lies in (-32, bw), so
// it reads at most 31 bytes of the zero padding on either side.
__attribute__((target("avx2"))) inline __m256i StampMaxAvx2(const PaintRow& r, int a, int& lo, int& hi) {
  const int* const x0 = r.stampX;
  const int n = r.nStamps;
  // lo: the stamps whose non-zero columns end at or before a (x0 + sx1 <= a),
  // hi: those whose non-zero columns start before a + 32 (the others read
  // only zeros here); the list is sorted (and at least kStampListPad entries
  // of stamps further right or sentinels follow it), so eight compares step
  // each over the next eight without a branch per stamp.
  const __m256i endBefore = _mm256_set1_epi32(a - r.sx1 + 1), startBefore = _mm256_set1_epi32(a + kRowChunk - r.sx0);
  for (int step = kStampListPad; step == kStampListPad && lo < n;) {
    step = std::popcount(static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(
        _mm256_cmpgt_epi32(endBefore, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x0 + lo)))))));
    lo += step;
  }
  for (int step = kStampListPad; step == kStampListPad && hi < n;) {
    step = std::popcount(static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(
        _mm256_cmpgt_epi32(startBefore, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x0 + hi)))))));
    hi += step;
  }
  lo = std::min(lo, n);
  hi = std::min(hi, n);
  const uintptr_t* const at0 = r.stampAt;
  const uintptr_t ua = static_cast<uintptr_t>(a) + r.stampRow;
  // Two chains, so each max waits on every other load only.
  __m256i m0 = _mm256_setzero_si256(), m1 = _mm256_setzero_si256();
  int j = lo;
  for (; j + 1 < hi; j += 2) {
    m0 = _mm256_max_epu8(m0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at0[j] + ua)));
    m1 = _mm256_max_epu8(m1, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at0[j + 1] + ua)));
  }
  if (j < hi) m0 = _mm256_max_epu8(m0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at0[j] + ua)));
  return _mm256_max_epu8(m0, m1);
}

// [SECTION] The AVX2 row's pieces. Free functions with their inputs as
// arguments (no lambdas capturing the row loop's locals: one that is not
// inlined makes every captured local live in memory for the whole loop).
// Group k (pixels 8k..8k + 7) of a chunk to the row.
__attribute__((target("avx2"))) inline void PutGroup(uint8_t* pix, int k, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(pix + 32 * k), v);
}

// Opaque black sources keep their colour when drawOnBlack is off.
template <bool kOnBlack>
__attribute__((target("avx2"))) inline __m256i KeepBlack(__m256i v, __m256i s) {
  if (kOnBlack) return v;
  return _mm256_blendv_epi8(v, s, _mm256_cmpeq_epi32(s, _mm256_set1_epi32(static_cast<int>(0xFF000000u))));
}

// Transparent sources s: the colour at alpha a (a = 0 keeps the source);
// half, o: the group's coverage as kSpread* read it.
__attribute__((target("avx2"))) inline __m256i ClearGroup(__m256i half, int o, __m256i s, __m256i colour) {
  const __m256i a24 = _mm256_shuffle_epi8(half, LoadSpread(kSpreadAlpha[o]));
  return _mm256_blendv_epi8(_mm256_or_si256(colour, a24), s, _mm256_cmpeq_epi32(a24, _mm256_setzero_si256()));
}

// Opaque sources s: (c a + s (255 - a)) / 255 per channel, rounded, and
// alpha 255. The sum comes from one multiply-add of byte pairs: with the
// channels less 128 (as signed bytes) against the weights (255 - a, a),
//   (255 - a)(s - 128) + a (c - 128) = c a + s (255 - a) - 128 x 255,
// which lies in -128 x 255..127 x 255 (no saturation); adding 128 x 255 + 128
// back and ((x + 128) 257) >> 16 round it, which gives the source itself
// where a = 0 (255 s / 255 is exact). pairs: the group's eight (255 - a, a)
// byte pairs in each 128-bit lane; cs: the colour's channels less 128.
__attribute__((target("avx2"))) inline __m256i OpaqueGroup(__m256i pairs, __m256i s, __m256i cs) {
  const __m256i k80 = _mm256_set1_epi8(static_cast<char>(0x80)), k257 = _mm256_set1_epi16(257);
  const __m256i back = _mm256_set1_epi16(static_cast<short>(128 * 255 + 128));
  const __m256i ss = _mm256_xor_si256(s, k80);
  const __m256i lo = _mm256_maddubs_epi16(_mm256_shuffle_epi8(pairs, LoadSpread(kPairLo)), _mm256_unpacklo_epi8(ss, cs));
  const __m256i hi = _mm256_maddubs_epi16(_mm256_shuffle_epi8(pairs, LoadSpread(kPairHi)), _mm256_unpackhi_epi8(ss, cs));
  return _mm256_packus_epi16(_mm256_mulhi_epu16(_mm256_add_epi16(lo, back), k257),
                             _mm256_mulhi_epu16(_mm256_add_epi16(hi, back), k257));
}

// A chunk whose sources mix transparent, opaque and translucent pixels
// (rare: the rim of one stroke under another): per group of eight, the
// lerp with the transparent sources' fix, or the division for a
// translucent source under partial coverage. Out of line, so the row loop
// keeps its registers.
template <bool kOnBlack>
__attribute__((target("avx2"), noinline)) void MixedChunkAvx2(const PaintRow& r, int a, __m256i av, const uint8_t* srcp,
                                                             uint8_t* pix, const PaintColor& p) {
  const __m256i zero = _mm256_setzero_si256(), alphaBits = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i colour = _mm256_set1_epi32(static_cast<int>(p.r | p.g << 8 | p.b << 16));
  const __m256i c = _mm256_set1_epi64x(static_cast<long long>(static_cast<uint64_t>(p.r) | static_cast<uint64_t>(p.g) << 16 |
                                                              static_cast<uint64_t>(p.b) << 32 | uint64_t{255} << 48));
  const __m256i halves[2] = {_mm256_permute2x128_si256(av, av, 0x00), _mm256_permute2x128_si256(av, av, 0x11)};
  for (int k = 0; k < 4; ++k) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(srcp + 32 * k));
    const __m256i a32 = _mm256_srli_epi32(_mm256_shuffle_epi8(halves[k / 2], LoadSpread(kSpreadAlpha[k % 2])), 24);
    const __m256i keep = kOnBlack ? _mm256_cmpeq_epi32(a32, zero)
                                  : _mm256_or_si256(_mm256_cmpeq_epi32(a32, zero), _mm256_cmpeq_epi32(s, alphaBits));
    if (NeedsDivisionAvx2(s, a32)) {
      const int g = a + 8 * k;
      CompositeRowT<false, kOnBlack>(srcp + 32 * k, r.raw + g, r.gate + g, pix + 32 * k, 8, p);
      PutGroup(pix, k, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pix + 32 * k)));
      continue;
    }
    PutGroup(pix, k, OverAvx2(c, colour, a32, s, keep));
  }
}

template <bool kOnBlack>
__attribute__((target("avx2"))) void PaintRowsAvx2(const PaintRow* rows, int nRows, const PaintColor& p) {
  const __m256i zero = _mm256_setzero_si256(), ones = _mm256_set1_epi8(-1),
                colA = _mm256_set1_epi16(static_cast<short>(p.a));
  const __m256i alphaBits = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i colour = _mm256_set1_epi32(static_cast<int>(p.r | p.g << 8 | p.b << 16));
  const __m256i solid = _mm256_or_si256(colour, alphaBits);
  // The colour's bytes less 128, as OpaqueGroup pairs them with the sources'.
  const __m256i cs = _mm256_xor_si256(solid, _mm256_set1_epi8(static_cast<char>(0x80)));
  const bool opaqueColour = p.a == 255;
  for (int ri = 0; ri < nRows; ++ri) {
    const PaintRow& r = rows[ri];
    // The row's fields in locals: stores through the byte pointers may alias r.
    uint8_t* const rawRow = r.raw;
    uint8_t* const pixRow = r.pix;
    uint8_t* const baseRow = r.base;
    uint8_t* const state = r.state;
    const uint8_t* const gateRow = r.gate;
    const uint8_t* const gateClass = r.gateClass;
    const int w = r.w, f0 = r.f0, f1 = r.f1;
    int lo = 0, hi = 0;  // StampMaxAvx2's window
    for (int ci = r.xs / kRowChunk, c1 = (r.xe - 1) / kRowChunk; ci <= c1; ++ci) {
      const uint8_t st = state[ci];
      if (st == kStateDone) continue;
      // A shut chunk takes no paint (its coverage is left as it is: the gate
      // holds for the whole stroke); an open one needs no gate bytes.
      const uint8_t gc = gateClass ? gateClass[ci] : kGateClassOpen;
      if (gc == kGateClassShut) continue;
      const int a = ci * kRowChunk;
      const bool fullRun = a >= f0 && a + kRowChunk <= f1;
      if (a + kRowChunk > w) {
        alignas(32) uint8_t t[kRowChunk];
        if (!fullRun) _mm256_store_si256(reinterpret_cast<__m256i*>(t), StampMaxAvx2(r, a, lo, hi));
        RowWalk<Avx2>::PaintChunk(r, ci, t, p);
        continue;
      }
      if (fullRun && opaqueColour && gc == kGateClassOpen) {
        // Fully covered under an open gate: the colour itself. The chunk is
        // done, so nothing reads its coverage again this stroke, and it was
        // not full before (a full chunk is done), so it rose: the coverage
        // is neither read nor written.
        uint8_t* const pix = pixRow + 4 * a;
        const uint8_t* const srcp = st == kStateCopied ? baseRow + 4 * a : pix;
        state[ci] = kStateDone;
        for (int k = 0; k < 4; ++k) {
          const __m256i s = kOnBlack ? zero : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(srcp + 32 * k));
          PutGroup(pix, k, KeepBlack<kOnBlack>(solid, s));
        }
        continue;
      }
      __m256i* rawp = reinterpret_cast<__m256i*>(rawRow + a);
      const __m256i old = _mm256_loadu_si256(rawp);
      const __m256i cov = fullRun ? ones : _mm256_max_epu8(old, StampMaxAvx2(r, a, lo, hi));
      if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(cov, old)) == -1) continue;  // nothing rose
      _mm256_storeu_si256(rawp, cov);
      const bool full = _mm256_testc_si256(cov, ones);
      const bool fresh = st == kStateFresh;
      uint8_t* const pix = pixRow + 4 * a;
      const uint8_t* const srcp = st == kStateCopied ? baseRow + 4 * a : pix;
      const __m256i s0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(srcp));
      const __m256i s1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(srcp + 32));
      const __m256i s2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(srcp + 64));
      const __m256i s3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(srcp + 96));
      // A chunk the stroke finds all transparent needs no copy: where its
      // coverage is 0 its pixels still hold the picture, and elsewhere the
      // blend over a transparent source is the colour at alpha a whatever
      // the source's colour (kStateClear).
      bool clear = st == kStateClear;
      if (fresh)
        clear = _mm256_testz_si256(_mm256_or_si256(_mm256_or_si256(s0, s1), _mm256_or_si256(s2, s3)), alphaBits);
      state[ci] = full ? kStateDone : clear ? kStateClear : kStateCopied;
      if (fresh && !full && !clear) {
        __m256i* b = reinterpret_cast<__m256i*>(baseRow + 4 * a);
        _mm256_storeu_si256(b, s0);
        _mm256_storeu_si256(b + 1, s1);
        _mm256_storeu_si256(b + 2, s2);
        _mm256_storeu_si256(b + 3, s3);
      }
      // The pixels' coverage: raw x colour alpha x (mask & lock).
      __m256i av = cov;
      if (p.a != 255) av = ScaleBytesAvx2(av, colA, colA);
      if (gc == kGateClassMixed) {
        const __m256i gate = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(gateRow + a));
        av = ScaleBytesAvx2(av, _mm256_unpacklo_epi8(gate, zero), _mm256_unpackhi_epi8(gate, zero));
      }
      if (_mm256_testz_si256(av, av)) continue;  // every pixel keeps its source, which it holds
      if (_mm256_testc_si256(av, ones)) {
        // (A clear chunk's pixels are no opaque black unless painted so.)
        PutGroup(pix, 0, KeepBlack<kOnBlack>(solid, s0));
        PutGroup(pix, 1, KeepBlack<kOnBlack>(solid, s1));
        PutGroup(pix, 2, KeepBlack<kOnBlack>(solid, s2));
        PutGroup(pix, 3, KeepBlack<kOnBlack>(solid, s3));
        continue;
      }
      const __m256i avLo = _mm256_permute2x128_si256(av, av, 0x00), avHi = _mm256_permute2x128_si256(av, av, 0x11);
      if (clear) {
        // Transparent sources (a fresh surface): the colour at alpha a,
        // a = 0 keeps the pixel (the picture's).
        PutGroup(pix, 0, ClearGroup(avLo, 0, s0, colour));
        PutGroup(pix, 1, ClearGroup(avLo, 1, s1, colour));
        PutGroup(pix, 2, ClearGroup(avHi, 0, s2, colour));
        PutGroup(pix, 3, ClearGroup(avHi, 1, s3, colour));
        continue;
      }
      const __m256i alphaAnd = _mm256_and_si256(_mm256_and_si256(s0, s1), _mm256_and_si256(s2, s3));
      if (_mm256_testc_si256(alphaAnd, alphaBits)) {
        // Every source opaque (painting over paint): the lerp.
        const __m256i invLo = _mm256_xor_si256(avLo, ones), invHi = _mm256_xor_si256(avHi, ones);
        // (255 - a, a) pairs: groups 0, 1 from the coverage's low half, 2, 3 from its high one.
        const __m256i pLo = _mm256_unpacklo_epi8(invLo, avLo), pHi = _mm256_unpackhi_epi8(invLo, avLo);
        const __m256i qLo = _mm256_unpacklo_epi8(invHi, avHi), qHi = _mm256_unpackhi_epi8(invHi, avHi);
        PutGroup(pix, 0, KeepBlack<kOnBlack>(OpaqueGroup(pLo, s0, cs), s0));
        PutGroup(pix, 1, KeepBlack<kOnBlack>(OpaqueGroup(pHi, s1, cs), s1));
        PutGroup(pix, 2, KeepBlack<kOnBlack>(OpaqueGroup(qLo, s2, cs), s2));
        PutGroup(pix, 3, KeepBlack<kOnBlack>(OpaqueGroup(qHi, s3, cs), s3));
        continue;
      }
      MixedChunkAvx2<kOnBlack>(r, a, av, srcp, pix, p);
    }
  }
}

// The AVX2 row takes the stamps' max itself (PaintRow::stampX) for replace
// blending; additive rows go through the scratch.
bool TakesStampsAvx2(const PaintColor& p) { return !p.additive; }

void PaintRowsAvx2Any(const PaintRow* rows, int n, const PaintColor& p) {
  if (p.additive) RowWalk<Avx2>::PaintRows(rows, n, p);
  else if (p.onBlack) PaintRowsAvx2<true>(rows, n, p);
  else PaintRowsAvx2<false>(rows, n, p);
}

const PaintKernels kSse2{SimdLevel::Sse2, MaxStampsRowSse2, ScatterStampsSse2, CompositeRowSse2,
                         RowWalk<Sse2>::PaintRows, NeverTakesStamps};
const PaintKernels kAvx2{SimdLevel::Avx2, MaxStampsRowAvx2, ScatterStampsAvx2, CompositeRowAvx2Any, PaintRowsAvx2Any,
                         TakesStampsAvx2};

}  // namespace

const PaintKernels* PaintKernelsSse2() { return &kSse2; }
const PaintKernels* PaintKernelsAvx2() { return &kAvx2; }

}  // namespace eng::paint

#else

#include "engine/paint/paint_kernels.h"

namespace eng::paint {
const PaintKernels* PaintKernelsSse2() { return nullptr; }
const PaintKernels* PaintKernelsAvx2() { return nullptr; }
}  // namespace eng::paint

#endif
