#pragma once
// The software device's copy of a picture under any rotation, flip or scale
// (engine/render; the UI resamples its kept pictures with it too, so they
// match what the device would draw). SDL's software renderer rotates into a
// temporary surface on every call and scales through a generic per-texel
// blitter; this samples the picture once per covered target pixel instead.
//
// Pixels are RGBA bytes with straight (not premultiplied) alpha, top row
// first. Target coordinates are pixels with (0, 0) at the top-left; a pixel's
// centre is at (x + 0.5, y + 0.5).
#include <cstdint>

namespace eng {

struct PixelBlock {
  const uint8_t* bytes = nullptr;  // top-left texel of the whole picture
  int width = 0, height = 0;
  int stride = 0;  // bytes from one row to the next
};

// Where a block of the picture lands: target = origin + tx * axisX + ty * axisY
// for texel coordinates (tx, ty) measured from the block's top-left corner
// (so the block's corners are at tx = 0 / srcW and ty = 0 / srcH).
struct AffineCopy {
  int srcX = 0, srcY = 0, srcW = 0, srcH = 0;  // the block, top-left origin, inside the picture
  float originX = 0, originY = 0;
  float axisXx = 1, axisXy = 0;  // one texel along the picture's rows
  float axisYx = 0, axisYy = 1;  // one texel down the picture's columns
  uint8_t mod[4] = {255, 255, 255, 255};  // channel * mod / 255 (truncated), as SDL modulates
  bool bilinear = true;                   // else the nearest texel
  // Bilinear only: the block's edge texels reach out to its edge (taps
  // clamped to the block, nothing drawn past it), as a scaled upright copy
  // is drawn; otherwise texels outside the block are transparent and the
  // edge fades over half a texel, which smooths a turned picture's outline.
  bool clampEdges = false;
};

struct BlitRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool Empty() const { return w <= 0 || h <= 0; }
};

// The target pixels the copy can touch (its corners' bounding box, one pixel
// wider for the bilinear fringe), cut to `clip`. Empty when the block is
// degenerate (zero area) or lies outside the clip.
BlitRect AffineBounds(const AffineCopy& c, BlitRect clip);

// Writes the copy's own layer for the pixels of `area` into `out` (whose top
// left is area's top left, `outStride` bytes a row): each pixel gets the
// picture sampled at its centre (bilinear: premultiplied weights, so
// transparent texels add no colour; texels outside the block are
// transparent or, with clampEdges, the nearest edge texel) times the modulation, straight alpha; pixels the picture does
// not reach get transparent black. Drawing the layer with a straight alpha
// blend gives the copy. With `over`, `out` is the target itself (RGBA, the
// same layout) and each layer pixel is blended onto it with straight alpha
// (colour (s * a + d * (255 - a)) / 255 rounded, as SDL's blitter blends a
// copy to within one step); pixels the picture does not reach are left alone.
void RasterizeAffine(const PixelBlock& src, const AffineCopy& c, BlitRect area, uint8_t* out, int outStride,
                     bool over = false);

// The per-pixel work runs in the kernel table of SimdActive()
// (engine/core/simd.h; blit_kernels.h): on x86 with AVX2 and FMA, bilinear
// copies sample eight pixels at a time in float, to within a step of the
// 8-bit path; tests lower the level with ScopedSimdLevel to compare.

// Shortcuts that give the sampler's own bytes for less work: a block of one
// colour with clamped edges is blended as one colour over the pixels the
// sampler would draw. Tests switch them off for a scope to compare.
class ScopedSamplerShortcuts {
 public:
  explicit ScopedSamplerShortcuts(bool on);
  ~ScopedSamplerShortcuts();
  ScopedSamplerShortcuts(const ScopedSamplerShortcuts&) = delete;
  ScopedSamplerShortcuts& operator=(const ScopedSamplerShortcuts&) = delete;

 private:
  bool was_;
};

// Blends one straight-alpha colour over a w x h block of the target (RGBA,
// `outStride` bytes a row), with RasterizeAffine's `over` arithmetic.
void BlendFill(uint8_t* out, int outStride, int w, int h, const uint8_t rgba[4]);

// A 1:1 copy: the w x h block of `src` from texel (srcX, srcY) on, each
// channel times mod / 255 (truncated, as SDL modulates), blended over the
// block of the target at `out` with the same arithmetic. SDL's own blitter
// takes a generic per-pixel path for this pixel format (several times
// slower); the SSE2 and NEON tables do four pixels at a time.
void BlendCopy(const PixelBlock& src, int srcX, int srcY, int w, int h, const uint8_t mod[4], uint8_t* out,
               int outStride);

}  // namespace eng
