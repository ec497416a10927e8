#include "engine/render/affine_blit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

#include "engine/render/blit_kernels.h"
#include "engine/render/blit_pixel.h"

// The sampler as a picture placement: which target pixels a copy reaches,
// where each samples, the edge rules and the column path for upright copies.
// The per-pixel arithmetic runs in the kernel table SimdActive() names
// (blit_kernels.h), one file per instruction set.

namespace eng {

namespace {

using namespace blit;

// Texels per target pixel along a row under which upright copies take the
// column path (RasterizeUpright) even where the table samples several
// pixels at once.
constexpr double kColumnPathBelow = 0.5;

// 16.16 fixed point: a row of a few thousand pixels drifts by well under a
// hundredth of a texel.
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

// `n` target pixels from `px` on, each blended with the same layer pixel
// (Put's arithmetic).
inline void PutRun(const Kernels& kt, uint8_t* px, int n, uint32_t p) {
  const uint32_t a = p >> 24;
  if (a == 0) return;
  if (a == 255) {
    for (int i = 0; i < n; ++i) std::memcpy(px + 4 * i, &p, 4);
    return;
  }
  kt.blendRun(px, n, p);
}

// Tests switch the shortcuts off to compare them with the sampler.
bool shortcutsOn = true;

// The indices i in [a, b) where lo <= v0 + dv * i < hi (16.16 positions
// stepping as the runs step them), cut to what [a, b) already holds.
void FixedRange(int32_t v0, int32_t dv, int64_t lo, int64_t hi, int& a, int& b) {
  if (dv == 0) {
    if (!(v0 >= lo && v0 < hi)) b = a;
    return;
  }
  auto floorDiv = [](int64_t n, int64_t d) { return n / d - ((n % d != 0) && ((n < 0) != (d < 0))); };
  int64_t first, end;  // i >= first, i < end
  if (dv > 0) {
    first = -floorDiv(v0 - lo, dv);                 // ceil((lo - v0) / dv)
    end = -floorDiv(v0 - hi, dv);                   // ceil((hi - v0) / dv)
  } else {
    first = floorDiv(v0 - hi, -int64_t{dv}) + 1;    // v0 + dv i < hi
    end = floorDiv(v0 - lo, -int64_t{dv}) + 1;      // v0 + dv i >= lo
  }
  a = static_cast<int>(std::clamp<int64_t>(first, a, b));
  b = static_cast<int>(std::clamp<int64_t>(end, a, b));
}

// True when every texel of the block has the same bytes.
bool UniformBlock(const PixelBlock& src, const AffineCopy& c) {
  const uint8_t* base = src.bytes + static_cast<std::ptrdiff_t>(c.srcY) * src.stride + static_cast<std::ptrdiff_t>(c.srcX) * 4;
  const uint32_t first = Load(base);
  for (int y = 0; y < c.srcH; ++y) {
    const uint8_t* r = base + static_cast<std::ptrdiff_t>(y) * src.stride;
    uint32_t diff = 0;
    for (int x = 0; x < c.srcW; ++x) diff |= Load(r + 4 * x) ^ first;
    if (diff) return false;
  }
  return true;
}

template <bool kBilinear, bool kModulate, bool kOver>
void Rasterize(const Kernels& kt, const PixelBlock& src, const AffineCopy& c, const Inverse& inv, BlitRect area,
               uint8_t* out, int outStride, bool uniform) {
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
  // A block of one colour with clamped edges: every sample the run draws is
  // that colour as the table's own run gives it (taken from one sample), so
  // the pixels it would draw are blended with it at once.
  uint32_t fill = 0;
  const bool flat = kBilinear && clamp && uniform;
  if (flat) {
    const int32_t centre = 1 << (kFracBits - 1);
    kt.bilinearRun[kModulate][false](taps, 1, centre, centre, 0, 0, reinterpret_cast<uint8_t*>(&fill));
  }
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
    if (flat) {
      const int32_t half = 1 << (kFracBits - 1);
      int a = 0, b = x1 - x0;
      FixedRange(s, dsFix, -half, (int64_t{sw} << kFracBits) - half, a, b);
      FixedRange(t, dtFix, -half, (int64_t{sh} << kFracBits) - half, a, b);
      if (b > a) {
        if constexpr (kOver) PutRun(kt, px + 4 * a, b - a, fill);
        else if (fill >> 24)
          for (int i = a; i < b; ++i) std::memcpy(px + 4 * i, &fill, 4);
      }
    } else if constexpr (kBilinear) {
      kt.bilinearRun[kModulate][kOver](taps, x1 - x0, s, t, dsFix, dtFix, px);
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
void RasterizeUpright(const Kernels& kt, const PixelBlock& src, const AffineCopy& c, const Inverse& inv, BlitRect area,
                      uint8_t* out, int outStride, bool uniform) {
  const int sw = c.srcW, sh = c.srcH;
  const bool clamp = c.clampEdges;
  const std::ptrdiff_t stride = src.stride;
  const uint8_t* const base = src.bytes + c.srcY * stride + static_cast<std::ptrdiff_t>(c.srcX) * 4;
  const double loS = clamp ? -0.5 : -1.0, hiS = clamp ? sw - 0.5 : sw;
  const double loT = loS, hiT = clamp ? sh - 0.5 : sh;
  const uint32_t mr = c.mod[0], mg = c.mod[1], mb = c.mod[2], ma = c.mod[3];
  const int32_t dsFix = static_cast<int32_t>(std::lround(inv.dsx * kOne));
  const int32_t half = 1 << (kFracBits - 1), sEnd = (sw << kFracBits) - half;
  // A block of one colour (clamped edges only, so no fringe): each drawn
  // pixel is that colour as the column blend below makes it.
  const bool oneColour = clamp && uniform;
  uint32_t fill = 0;
  if (oneColour) {
    fill = Premultiply(Load(base));  // the lerps of like columns give it back unchanged
    if (fill >> 24 != 255 && fill >> 24 != 0) fill = Unpremultiply(fill);
    if constexpr (kModulate) fill = fill >> 24 ? Modulate(fill, mr, mg, mb, ma) : 0;
  }
  std::vector<uint32_t> cols(oneColour ? 0 : static_cast<size_t>(sw) + 2);  // column -1 .. sw
  // Rows between two like picture rows (a stretched panel's side, where
  // the picture repeats down the block) blend to the same columns at any
  // vertical weight: such a row's layer is sampled once, kept with the
  // picture row it came from and its place, and blended again for the rows
  // that follow on a picture row with the same bytes.
  const size_t rowBytes = static_cast<size_t>(sw) * 4;
  std::vector<uint32_t> layer;
  const uint8_t* layerFrom = nullptr;
  int layerX0 = 0, layerX1 = 0;
  int32_t layerS = 0;
  const uint8_t opaqueMod[4] = {255, 255, 255, 255};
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
    if (oneColour) {
      // Every pixel the loop below would draw gets the one colour.
      const int x0 = static_cast<int>(lo);
      int a = 0, b = static_cast<int>(hi) - x0;
      FixedRange(static_cast<int32_t>(std::lround((sRow + inv.dsx * x0) * kOne)), dsFix, -half, sEnd, a, b);
      uint8_t* px = o + static_cast<size_t>(x0) * 4;
      if (b > a) {
        if constexpr (kOver) PutRun(kt, px + 4 * a, b - a, fill);
        else if (fill >> 24)
          for (int i = a; i < b; ++i) std::memcpy(px + 4 * i, &fill, 4);
      }
      continue;
    }
    // The two picture rows (transparent or the edge row past the block).
    const uint8_t* r0 = ti >= 0 ? base + ti * stride : (clamp ? base : nullptr);  // ti < sh here
    const uint8_t* r1 = ti + 1 < sh ? base + (ti + 1) * stride : (clamp ? base + (sh - 1) * stride : nullptr);
    const int x0 = static_cast<int>(lo), x1 = static_cast<int>(hi);
    const int32_t s0 = static_cast<int32_t>(std::lround((sRow + inv.dsx * x0) * kOne));
    uint8_t* const rowPx = o + static_cast<size_t>(x0) * 4;
    const bool still = r0 && r1 && (r0 == r1 || std::memcmp(r0, r1, rowBytes) == 0);
    auto applyLayer = [&] {
      if constexpr (kOver) kt.blendCopyRow(reinterpret_cast<const uint8_t*>(layer.data()), rowPx, x1 - x0, opaqueMod);
      else std::memcpy(rowPx, layer.data(), static_cast<size_t>(x1 - x0) * 4);
    };
    if (still && layerFrom && x0 == layerX0 && x1 == layerX1 && s0 == layerS &&
        (layerFrom == r0 || std::memcmp(layerFrom, r0, rowBytes) == 0)) {
      applyLayer();
      continue;
    }
    cols[0] = cols[static_cast<size_t>(sw) + 1] = 0;
    for (int i = 0; i < sw; ++i) {
      const uint32_t a = r0 ? Premultiply(Load(r0 + i * 4)) : 0, b = r1 ? Premultiply(Load(r1 + i * 4)) : 0;
      cols[static_cast<size_t>(i) + 1] = Lerp(a, b, fy);
    }
    if (clamp) {
      cols[0] = cols[1];
      cols[static_cast<size_t>(sw) + 1] = cols[sw];
    }
    // The row's pixels from x0 to x1, stored or blended onto `px`.
    auto sampleRow = [&](auto overTag, uint8_t* px) {
      constexpr bool kRowOver = decltype(overTag)::value;
      int32_t s = s0;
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
          if constexpr (kRowOver) PutRun(kt, px, n, flatPixel);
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
        Put<kRowOver>(px, p);
      }
    };
    if (still && shortcutsOn) {
      layer.assign(static_cast<size_t>(x1 - x0), 0);
      sampleRow(std::false_type{}, reinterpret_cast<uint8_t*>(layer.data()));
      layerFrom = r0;
      layerX0 = x0;
      layerX1 = x1;
      layerS = s0;
      applyLayer();
    } else {
      sampleRow(std::integral_constant<bool, kOver>{}, rowPx);
    }
  }
}

}  // namespace

ScopedSamplerShortcuts::ScopedSamplerShortcuts(bool on) : was_(shortcutsOn) { shortcutsOn = on; }
ScopedSamplerShortcuts::~ScopedSamplerShortcuts() { shortcutsOn = was_; }

void BlendFill(uint8_t* out, int outStride, int w, int h, const uint8_t rgba[4]) {
  const uint32_t p = uint32_t{rgba[0]} | uint32_t{rgba[1]} << 8 | uint32_t{rgba[2]} << 16 | uint32_t{rgba[3]} << 24;
  const Kernels& kt = ActiveKernels();
  for (int row = 0; row < h; ++row) PutRun(kt, out + static_cast<size_t>(row) * outStride, w, p);
}

void BlendCopy(const PixelBlock& src, int srcX, int srcY, int w, int h, const uint8_t mod[4], uint8_t* out,
               int outStride) {
  if (mod[3] == 0) return;
  const Kernels& kt = ActiveKernels();
  for (int row = 0; row < h; ++row)
    kt.blendCopyRow(src.bytes + static_cast<size_t>(srcY + row) * src.stride + static_cast<size_t>(srcX) * 4,
                    out + static_cast<size_t>(row) * outStride, w, mod);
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
  const Kernels& kt = ActiveKernels();
  const bool uniform = shortcutsOn && c.bilinear && c.clampEdges && UniformBlock(src, c);
  auto run = [&](auto over) {
    constexpr bool kOver = decltype(over)::value;
    // A sampler of several pixels at once beats the column path unless the
    // picture is magnified enough for its runs of like pixels to pay.
    const bool columns = upright && !(kt.wideBilinear && std::fabs(inv.dsx) > kColumnPathBelow);
    if (c.bilinear && columns) {
      if (modulate) RasterizeUpright<true, kOver>(kt, src, c, inv, area, out, outStride, uniform);
      else RasterizeUpright<false, kOver>(kt, src, c, inv, area, out, outStride, uniform);
    } else if (c.bilinear) {
      if (modulate) Rasterize<true, true, kOver>(kt, src, c, inv, area, out, outStride, uniform);
      else Rasterize<true, false, kOver>(kt, src, c, inv, area, out, outStride, uniform);
    } else {
      if (modulate) Rasterize<false, true, kOver>(kt, src, c, inv, area, out, outStride, uniform);
      else Rasterize<false, false, kOver>(kt, src, c, inv, area, out, outStride, uniform);
    }
  };
  if (over) run(std::true_type{});
  else run(std::false_type{});
}

}  // namespace eng
