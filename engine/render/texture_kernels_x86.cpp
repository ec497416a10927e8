// Texture block conversions with SSE2 (every x86-64), four pixels a step;
// the tails go through the portable table (texture_kernels.h).
#include "engine/render/texture_kernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace eng::texel {

#if defined(__SSE2__)
namespace {

void ColorsToBytesSse2(const float* f, uint8_t* dst, int n) {
  // Saturating packs clamp below 0 for free; only the top needs a min. The
  // operand order makes min() return its NaN input, which converts to
  // INT_MIN and saturates to 0. cvtps rounds to nearest (ties to even under
  // the default MXCSR), as lrintf does in the portable form.
  const __m128 scale = _mm_set1_ps(255.0f);
  auto quantize = [&](const float* p) { return _mm_cvtps_epi32(_mm_min_ps(scale, _mm_mul_ps(_mm_loadu_ps(p), scale))); };
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const float* p = f + 4 * i;
    const __m128i a = _mm_packs_epi32(quantize(p), quantize(p + 4));
    const __m128i b = _mm_packs_epi32(quantize(p + 8), quantize(p + 12));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), _mm_packus_epi16(a, b));
  }
  PortableKernels().colorsToBytes(f + 4 * i, dst + 4 * i, n - i);
}

void BytesToColorsSse2(const uint8_t* src, float* f, int n) {
  const __m128i z = _mm_setzero_si128();
  const __m128 inv = _mm_set1_ps(1.0f / 255.0f);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
    const __m128i lo = _mm_unpacklo_epi8(b, z), hi = _mm_unpackhi_epi8(b, z);
    float* p = f + 4 * i;
    _mm_storeu_ps(p, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, z)), inv));
    _mm_storeu_ps(p + 4, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, z)), inv));
    _mm_storeu_ps(p + 8, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, z)), inv));
    _mm_storeu_ps(p + 12, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, z)), inv));
  }
  PortableKernels().bytesToColors(src + 4 * i, f + 4 * i, n - i);
}

const Kernels kSse2 = {ColorsToBytesSse2, BytesToColorsSse2};

}  // namespace
#endif

const Kernels* Sse2Kernels() {
#if defined(__SSE2__)
  return &kSse2;
#else
  return nullptr;
#endif
}

}  // namespace eng::texel
