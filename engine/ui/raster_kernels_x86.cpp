// The batch rasteriser's texel kernel with SSE2 (raster_kernels.h): the
// four taps' channels weighted across in one madd, rounded to bytes, then
// weighted down in another.
#include "engine/ui/raster_kernels.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace eng::ui::raster {

#if defined(__SSE2__)
namespace {

uint32_t SampleSse2(const uint8_t* p00, const uint8_t* p10, const uint8_t* p01, const uint8_t* p11, uint32_t tx,
                    uint32_t ty) {
  auto word = [](const uint8_t* p) {
    int v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
  };
  const __m128i zero = _mm_setzero_si128(), k128 = _mm_set1_epi32(128);
  // Lanes (left, right) of each channel, weighted across in one madd.
  const __m128i wx = _mm_set1_epi32(static_cast<int>((256 - tx) | tx << 16));
  const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi8(_mm_unpacklo_epi8(word(p00), word(p10)), zero), wx);
  const __m128i hi = _mm_madd_epi16(_mm_unpacklo_epi8(_mm_unpacklo_epi8(word(p01), word(p11)), zero), wx);
  // Back to bytes (rounded), then (lower, upper) weighted down in one madd.
  const __m128i pair = _mm_or_si128(_mm_srli_epi32(_mm_add_epi32(lo, k128), 8),
                                    _mm_slli_epi32(_mm_srli_epi32(_mm_add_epi32(hi, k128), 8), 16));
  const __m128i wy = _mm_set1_epi32(static_cast<int>((256 - ty) | ty << 16));
  const __m128i v = _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(pair, wy), k128), 8);
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(v, zero), zero);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
}

const Kernels kSse2 = {SampleSse2};

}  // namespace
#endif

const Kernels* Sse2Kernels() {
#if defined(__SSE2__)
  return &kSse2;
#else
  return nullptr;
#endif
}

}  // namespace eng::ui::raster
