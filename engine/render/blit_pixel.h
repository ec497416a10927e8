#pragma once
// One pixel at a time, as every kernel table does it at block edges and run
// tails (blit_kernels.h): loads, premultiplying and back, modulation and the
// straight-alpha blend. Private to engine/render.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/render/blit_kernels.h"

namespace eng::blit {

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

// Two channels at once: R and B (or G and A) in the low bytes of a word's
// two 16-bit halves.
constexpr uint32_t kLanes = 0x00FF00FF;

// a * (256 - f) + b * f, f in 0..255, per channel, rounded: each half stays
// below 65536 (255 * 256 + 128).
inline uint32_t Lerp(uint32_t a, uint32_t b, uint32_t f) {
  const uint32_t g = 256 - f;
  const uint32_t rb = (((a & kLanes) * g + (b & kLanes) * f + 0x00800080u) >> 8) & kLanes;
  const uint32_t ga = (((a >> 8) & kLanes) * g + ((b >> 8) & kLanes) * f + 0x00800080u) & ~kLanes;
  return rb | ga;
}

// The portable four-tap blend: along the row, then down (8-bit weights).
struct LerpMix {
  uint32_t operator()(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, uint32_t fx, uint32_t fy) const {
    return Lerp(Lerp(p00, p10, fx), Lerp(p01, p11, fx), fy);
  }
};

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
extern const uint32_t kReciprocal[256];

inline uint32_t Unpremultiply(uint32_t p) {
  const uint32_t a = p >> 24;
  if (a == 255 || a == 0) return a ? p : 0;
  const uint32_t k = kReciprocal[a];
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
      // Div255 on two channels at once: R and B, then G and alpha (the
      // source's alpha read as 255, so that lane gives 255 a + da k). Each
      // 16-bit lane stays below 65536 (65025 + 128 + 254).
      const uint32_t d = Load(px), k = 255 - a, src = p | 0xFF000000u;
      uint32_t rb = (src & kLanes) * a + (d & kLanes) * k + 0x00800080u;
      rb = ((rb + ((rb >> 8) & kLanes)) >> 8) & kLanes;
      uint32_t ga = ((src >> 8) & kLanes) * a + ((d >> 8) & kLanes) * k + 0x00800080u;
      ga = (ga + ((ga >> 8) & kLanes)) & ~kLanes;
      p = rb | ga;
    }
  }
  std::memcpy(px, &p, 4);
}

// One target pixel sampled at (s, t) (see BilinearRun), its four taps
// blended by `mix` (premultiplied, or opaque), modulated, stored or blended.
template <class Mix, bool kModulate, bool kOver>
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
  const Mix mix;
  uint32_t p;
  if ((p00 & p10 & p01 & p11) >> 24 == 255) {
    p = mix(p00, p10, p01, p11, fx, fy);  // opaque: straight is premultiplied
  } else {
    if ((p00 | p10 | p01 | p11) >> 24 == 0) return;
    // Premultiplied weights, so transparent texels add no colour.
    p = Unpremultiply(mix(Premultiply(p00), Premultiply(p10), Premultiply(p01), Premultiply(p11), fx, fy));
    if (p >> 24 == 0) return;
  }
  if constexpr (kModulate) p = Modulate(p, k.mr, k.mg, k.mb, k.ma);
  Put<kOver>(px, p);
}

template <class Mix, bool kModulate, bool kOver>
void BilinearRunOf(const Taps& k, int n, int32_t s, int32_t t, int32_t ds, int32_t dt, uint8_t* px) {
  for (int i = 0; i < n; ++i, s += ds, t += dt, px += 4) BilinearPixel<Mix, kModulate, kOver>(k, s, t, px);
}

// The pixel-by-pixel blends, which the vector tables finish their tails with.
// Put's arithmetic on two target pixels at once (four 16-bit lanes of a
// 64-bit word: the source's part is the same for every pixel), the same bytes.
inline void BlendRunScalar(uint8_t* px, int n, uint32_t p) {
  constexpr uint64_t kLanes2 = 0x00FF00FF00FF00FFull, kRound2 = 0x0080008000800080ull;
  const uint64_t a = p >> 24, k = 255 - a;
  const uint64_t src = p | 0xFF000000u, two = src | src << 32;
  const uint64_t rbS = (two & kLanes2) * a + kRound2, gaS = ((two >> 8) & kLanes2) * a + kRound2;
  int i = 0;
  for (; i + 2 <= n; i += 2) {
    uint64_t d;
    std::memcpy(&d, px + 4 * i, 8);
    uint64_t rb = rbS + (d & kLanes2) * k;
    rb = ((rb + ((rb >> 8) & kLanes2)) >> 8) & kLanes2;
    uint64_t ga = gaS + ((d >> 8) & kLanes2) * k;
    ga = (ga + ((ga >> 8) & kLanes2)) & ~kLanes2;
    d = rb | ga;
    std::memcpy(px + 4 * i, &d, 8);
  }
  if (i < n) Put<true>(px + 4 * i, p);
}

inline void BlendCopyScalar(const uint8_t* s, uint8_t* d, int w, const uint8_t mod[4]) {
  const bool modulate = mod[0] != 255 || mod[1] != 255 || mod[2] != 255 || mod[3] != 255;
  for (int i = 0; i < w; ++i) {
    uint32_t p = Load(s + 4 * i);
    if (modulate) p = Modulate(p, mod[0], mod[1], mod[2], mod[3]);
    if ((p >> 24) == 0) continue;
    Put<true>(d + 4 * i, p);
  }
}

}  // namespace eng::blit
