#pragma once
// What the painting kernels of every instruction set share: the per-pixel
// blend (the rule every vector path reproduces, and their fallback for the
// cases they do not take whole) and the row walk over chunks, which each
// table runs with its own chunk raise and row composite. Included by the
// paint_kernels_*.cpp files, and by TouchPaint for its patterned path (a
// pattern tints the colour per pixel: no vector path).
//
// The blend, colour c with coverage a (0..255) over the source pixel s
// (straight alpha):
//   coverage  a = raw x colour alpha x mask x lock (each step x / 255 rounded;
//             the lock is 0 or 255, so mask x lock is mask & lock)
//   replace   outA = a + sA (1 - a); out = (c a + s sA (1 - a)) / outA,
//             weights out of 255 x 255 (a pixel with sA = 0, or a = 255,
//             takes c exactly)
//   additive  out = s + c a, every channel, clamped
// Pixels with a = 0 keep the source; so do opaque black ones when
// drawOnBlack is off. Pixels are handled as 32-bit words, R in the low byte
// (every target is little-endian).
//
// Where the source is transparent or opaque, or the coverage is 0 or full,
// "over" needs no division: with sA = 255 the weights sum to 255 x 255 and
//   out = (c a + s (255 - a)) / 255   (alpha: 255),
// with sA = 0 the colour is c and the alpha (255 a + 0) / 255 = a. Those
// give exactly what the division gives (x / 255 never lies on a half, so
// both round alike); vector paths take them whole and leave a translucent
// source under partial coverage (the soft rim of one stroke under another)
// to the division, in float: (c wc + s ws) x (1 / sum) + 0.5, truncated,
// with every product exact in float (the build contracts no a * b + c).
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "engine/paint/paint_kernels.h"

namespace eng::paint {

static_assert(std::endian::native == std::endian::little, "pixels are read as little-endian words");

// x / 255 rounded, for x in 0..255*255.
inline uint32_t Div255(uint32_t x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

inline uint32_t BlendPixel(uint32_t src, uint32_t a, uint32_t cr, uint32_t cg, uint32_t cb, const PaintColor& p) {
  const uint32_t sr = src & 255, sg = (src >> 8) & 255, sb = (src >> 16) & 255, sa = src >> 24;
  if (a == 0 || (!p.onBlack && src == 0xFF000000u)) return src;
  if (p.additive) {
    return std::min<uint32_t>(255, sr + Div255(cr * a)) | std::min<uint32_t>(255, sg + Div255(cg * a)) << 8 |
           std::min<uint32_t>(255, sb + Div255(cb * a)) << 16 | std::min<uint32_t>(255, sa + a) << 24;
  }
  // Transparent and opaque sources need no division (see above): the same
  // bytes as the division gives.
  if (sa == 0) return cr | cg << 8 | cb << 16 | a << 24;
  if (sa == 255) {
    const uint32_t ia = 255 - a;
    return Div255(cr * a + sr * ia) | Div255(cg * a + sg * ia) << 8 | Div255(cb * a + sb * ia) << 16 | 255u << 24;
  }
  const uint32_t ws = sa * (255 - a), wc = a * 255, sum = ws + wc;
  const float inv = 1.0f / static_cast<float>(sum);
  auto ch = [&](uint32_t c, uint32_t s) { return static_cast<uint32_t>(static_cast<float>(c * wc + s * ws) * inv + 0.5f); };
  return ch(cr, sr) | ch(cg, sg) << 8 | ch(cb, sb) << 16 | Div255(sum) << 24;
}

// Pixels [0, n) of a row composited one at a time (row tails, and what the
// vector paths hand back).
inline void CompositePixels(const uint8_t* base, const uint8_t* raw, const uint8_t* gate, uint8_t* dst, int n,
                            const PaintColor& p) {
  for (int i = 0; i < n; ++i) {
    uint32_t a = raw[i];
    if (p.a != 255) a = Div255(a * p.a);
    a = Div255(a * gate[i]);
    uint32_t src;
    std::memcpy(&src, base + 4 * i, 4);
    const uint32_t out = BlendPixel(src, a, p.r, p.g, p.b, p);
    std::memcpy(dst + 4 * i, &out, 4);
  }
}

// Chunk c's coverage raised by the row's scratch, one byte at a time (t: the
// chunk's bytes of it; unread inside the row's full run [f0, f1), which
// sets full coverage); rose: some byte grew; full: every byte is 255.
inline void RaiseChunkBytes(const PaintRow& r, int c, const uint8_t* t, bool& rose, bool& full) {
  const int a = c * kRowChunk, len = std::min(kRowChunk, r.w - a);
  const bool fullRun = len == kRowChunk && a >= r.f0 && a + kRowChunk <= r.f1;
  uint8_t* raw = r.raw + a;
  rose = false;
  full = true;
  for (int i = 0; i < len; ++i) {
    const uint8_t v = fullRun ? 255 : t[i];
    if (v > raw[i]) {
      raw[i] = v;
      rose = true;
    }
    full = full && raw[i] == 255;
  }
}

// The row walk, for a table K with
//   static void RaiseChunk(const PaintRow&, int c, const uint8_t* t, bool& rose, bool& full);
//   static void CompositeRow(base, raw, gate, dst, n, const PaintColor&);
template <class K>
struct RowWalk {
  // Chunk c of the row: raise, then (when the coverage rose) composite the
  // chunk's pixels.
  static void PaintChunk(const PaintRow& r, int c, const uint8_t* t, const PaintColor& p) {
    bool rose, full;
    K::RaiseChunk(r, c, t, rose, full);
    if (!rose) return;
    const int a = c * kRowChunk, len = std::min(kRowChunk, r.w - a);
    uint8_t* pix = r.pix + 4 * a;
    const size_t bytes = static_cast<size_t>(len) * 4;
    const bool fresh = r.state[c] == kStateFresh;
    if (fresh && !full) std::memcpy(r.base + 4 * a, pix, bytes);
    K::CompositeRow(fresh && full ? pix : r.base + 4 * a, r.raw + a, r.gate + a, pix, len, p);
    r.state[c] = full ? kStateDone : kStateCopied;
  }

  // The row from the scratch (PaintRow::acc): chunks whose coverage rose
  // composite in runs of neighbours with the same source (the picture itself
  // or the stroke's copy), one composite a run.
  static void PaintRowFromScratch(const PaintRow& r, const PaintColor& p) {
    int runStart = -1, runEnd = -1;
    bool runInPlace = false;
    auto flush = [&]() {
      if (runStart < 0) return;
      const int n = runEnd - runStart;
      uint8_t* pix = r.pix + 4 * runStart;
      K::CompositeRow(runInPlace ? pix : r.base + 4 * runStart, r.raw + runStart, r.gate + runStart, pix, n, p);
      runStart = -1;
    };
    for (int c = r.xs / kRowChunk, c1 = (r.xe - 1) / kRowChunk; c <= c1; ++c) {
      if (r.state[c] == kStateDone) {
        flush();
        continue;
      }
      bool rose, full;
      K::RaiseChunk(r, c, r.acc + c * kRowChunk, rose, full);
      if (!rose) {
        flush();
        continue;
      }
      const int a = c * kRowChunk, b = std::min(r.w, a + kRowChunk);
      const bool fresh = r.state[c] == kStateFresh;
      // A fresh chunk now fully covered takes its final pixels in place, from
      // the picture itself: nothing composites it again, so it needs no copy.
      const bool inPlace = fresh && full;
      if (fresh && !full) std::memcpy(r.base + 4 * a, r.pix + 4 * a, static_cast<size_t>(b - a) * 4);
      r.state[c] = full ? kStateDone : kStateCopied;
      if (runStart >= 0 && inPlace != runInPlace) flush();
      if (runStart < 0) {
        runStart = a;
        runInPlace = inPlace;
      }
      runEnd = b;
    }
    flush();
  }

  static void PaintRows(const PaintRow* rows, int n, const PaintColor& p) {
    for (int i = 0; i < n; ++i) PaintRowFromScratch(rows[i], p);
  }
};

// How many aligned 32-byte blocks of the scratch a stamp row's non-zero span
// of sw bytes reaches at most, from the block its first byte lies in: every
// stamp writes that many, so the loops run a fixed count.
inline int ScatterBlocks(int sw) { return (sw + 30) / kRowChunk + 1; }

inline bool NeverTakesStamps(const PaintColor&) { return false; }

}  // namespace eng::paint
