// The fast software rasteriser of one batch (RasterizeBatch in draw_list.h).
//
// Every quad (two triangles of one parallelogram) or lone triangle is filled
// span by span: a row's span comes from the shape's edges, and the texture
// and mask coordinates are affine in the pixel centre, so along a span they
// step by a constant. Texels are sampled bilinearly in 8-bit fixed point;
// colours and alphas are whole bytes from there on. Batches the fast path
// does not cover (a colour that varies over a triangle, or one outside
// 0..1) go to the reference rasteriser.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/ui/draw_list.h"
#include "engine/ui/raster_kernels.h"

namespace eng::ui {

namespace {

// A texture's rows as the sampler reads them: row y (0 = bottom) at
// row0 + y * stride, `bpp` bytes a texel, alpha at byte `alphaAt`. An
// alpha-only texture (a glyph page) samples as white with its alpha.
struct Texels {
  const uint8_t* row0 = nullptr;
  ptrdiff_t stride = 0;
  int w = 1, h = 1;
  int bpp = 4, alphaAt = 3;
  bool alphaOnly = false;

  Texels() = default;
  explicit Texels(const Texture& t)
      : w(t.Width()), h(t.Height()), bpp(t.BytesPerPixel()), alphaAt(t.AlphaOffset()),
        alphaOnly(t.Format() == TextureFormat::Alpha8) {
    row0 = t.Row(0);
    stride = h > 1 ? t.Row(1) - t.Row(0) : 0;
  }

  // Bilinear weights as GetPixelBilinear places them: texel centres at
  // (i + 0.5) / size, the edge texel held outside them; fractions in 1/256.
  struct At {
    const uint8_t *p00, *p10, *p01, *p11;
    uint32_t tx, ty;
  };
  // From a position in texels (x = u w - 0.5, y = v h - 0.5) in 16.16
  // fixed point, as a span walks it.
  static constexpr int64_t kOne = 65536;
  At LocateFixed(int64_t fx, int64_t fy) const {
    const int64_t cx = std::clamp<int64_t>(fx + 128, 0, (w - 1) * kOne), cy = std::clamp<int64_t>(fy + 128, 0, (h - 1) * kOne);
    const int x0 = static_cast<int>(cx >> 16), y0 = static_cast<int>(cy >> 16);
    const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
    const uint8_t* r0 = row0 + y0 * stride;
    const uint8_t* r1 = row0 + y1 * stride;
    return {r0 + x0 * bpp, r0 + x1 * bpp, r1 + x0 * bpp, r1 + x1 * bpp, static_cast<uint32_t>((cx >> 8) & 255),
            static_cast<uint32_t>((cy >> 8) & 255)};
  }
  // uv -> texel position in 16.16 (a span's start or its step).
  int64_t FixedX(double u, bool point) const { return Fixed(u * w - (point ? 0.5 : 0.0)); }
  int64_t FixedY(double v, bool point) const { return Fixed(v * h - (point ? 0.5 : 0.0)); }
  static int64_t Fixed(double t) { return std::llround(std::clamp(t, -1e9, 1e9) * kOne); }
  // All four channels, packed as the texture holds them (R in the low
  // byte), by the kernel table's sampler (raster_kernels.h); each within one
  // step of Channel's.
  static uint32_t Sample(raster::SampleFn sample, const At& s) { return sample(s.p00, s.p10, s.p01, s.p11, s.tx, s.ty); }
  // Sample() of the same texels stored as white RGBA (an alpha-only
  // texture): the four texels are made white RGBA and sampled by Sample
  // itself, so the result is the RGBA page's to the bit whatever kernel
  // Sample runs.
  static uint32_t SampleWhite(raster::SampleFn sample, const At& s) {
    const uint8_t q[4][4] = {{255, 255, 255, s.p00[0]}, {255, 255, 255, s.p10[0]},
                             {255, 255, 255, s.p01[0]}, {255, 255, 255, s.p11[0]}};
    return Sample(sample, At{q[0], q[1], q[2], q[3], s.tx, s.ty});
  }
  static uint32_t Channel(const At& s, int k) {
    const uint32_t lo = s.p00[k] * (256 - s.tx) + s.p10[k] * s.tx;
    const uint32_t hi = s.p01[k] * (256 - s.tx) + s.p11[k] * s.tx;
    return (lo * (256 - s.ty) + hi * s.ty + 32768) >> 16;
  }
};

// x * y / 255 for bytes, rounded.
inline uint32_t MulByte(uint32_t x, uint32_t y) {
  const uint32_t t = x * y + 128;
  return (t + (t >> 8)) >> 8;
}

// f(px, py) = f0 + ax (px - o.x) + ay (py - o.y): the barycentric
// interpolation the reference uses, which is affine over a triangle.
struct Plane {
  Vec2 o;
  float f0 = 0, ax = 0, ay = 0;
  float At(float px, float py) const { return f0 + ax * (px - o.x) + ay * (py - o.y); }
};

struct Fit {
  Vec2 p0, p1, p2;
  float area2 = 0;
  bool Ok() const { return std::fabs(area2) >= 1e-8f; }
  Fit(Vec2 a, Vec2 b, Vec2 c) : p0(a), p1(b), p2(c) {
    area2 = (p1.x - p0.x) * (p2.y - p0.y) - (p2.x - p0.x) * (p1.y - p0.y);
  }
  Plane Of(float f0, float f1, float f2) const {
    const float d1 = f1 - f0, d2 = f2 - f0;
    return {p0, f0, (d1 * (p2.y - p0.y) - d2 * (p1.y - p0.y)) / area2, (d2 * (p1.x - p0.x) - d1 * (p2.x - p0.x)) / area2};
  }
};

// A convex shape's edges, counter-clockwise, as half-planes in x for a row.
struct Shape {
  Vec2 p[4];
  int n = 0;
  // The pixel columns [x0, x1) whose centres lie inside on row centre py,
  // within the clip columns [cx0, cx1] (centres).
  bool Span(float py, float cx0, float cx1, int& x0, int& x1) const {
    float lo = cx0, hi = cx1;
    for (int i = 0; i < n; ++i) {
      const Vec2 a = p[i], b = p[(i + 1) % n];
      // Inside where (b - a) x (q - a) >= 0: k x + m >= 0.
      const float k = -(b.y - a.y), m = (b.x - a.x) * (py - a.y) + (b.y - a.y) * a.x;
      if (k > 0) lo = std::max(lo, -m / k);
      else if (k < 0) hi = std::min(hi, -m / k);
      else if (m < 0) return false;
    }
    if (!(lo <= hi)) return false;
    x0 = static_cast<int>(std::ceil(lo - 0.5f));
    x1 = static_cast<int>(std::floor(hi - 0.5f)) + 1;
    return x0 < x1;
  }
};

struct Job {
  const UiDrawBatch* batch;
  Texture* target;
  Rect area;  // clip in target pixels
};

constexpr int kMaxMasks = 8;

// One span's walk: texel positions (16.16) at its first pixel and their
// steps per pixel, for the picture and each mask.
struct SpanWalk {
  int64_t tx = 0, ty = 0, tdx = 0, tdy = 0;
  int64_t mx[kMaxMasks], my[kMaxMasks], mdx[kMaxMasks], mdy[kMaxMasks], mxMax[kMaxMasks], myMax[kMaxMasks];
};

// Pixels [xs, xe) of `row`. kMasks: the number of masks, or -1 for `nm`.
template <int kMasks, bool kTextured>
void FillSpan(uint8_t* row, int xs, int xe, const SpanWalk& w, const Texels& tex, const Texels* maskTex, int nm,
              const uint32_t col[4], raster::SampleFn sample) {
  const int masks = kMasks >= 0 ? kMasks : nm;
  const bool white = col[0] == 255 && col[1] == 255 && col[2] == 255;  // no tint: texel colours as they are
  for (int x = xs; x < xe; ++x) {
    const int64_t i = x - xs;
    uint32_t alpha = col[3];
    for (int m = 0; m < masks && alpha; ++m) {
      const int64_t fx = w.mx[m] + w.mdx[m] * i, fy = w.my[m] + w.mdy[m] * i;
      if (fx < -Texels::kOne / 2 || fx > w.mxMax[m] || fy < -Texels::kOne / 2 || fy > w.myMax[m]) {
        alpha = 0;
        break;
      }
      alpha = MulByte(alpha, Texels::Channel(maskTex[m].LocateFixed(fx, fy), maskTex[m].alphaAt));
    }
    if (!alpha) continue;
    uint32_t s[3] = {col[0], col[1], col[2]};
    uint32_t rgb = s[0] | s[1] << 8 | s[2] << 16;
    if (kTextured) {
      const Texels::At at = tex.LocateFixed(w.tx + w.tdx * i, w.ty + w.tdy * i);
      const uint32_t texel = tex.alphaOnly ? Texels::SampleWhite(sample, at) : Texels::Sample(sample, at);
      alpha = alpha == 255 ? texel >> 24 : MulByte(alpha, texel >> 24);
      if (!alpha) continue;
      if (white) {
        rgb = texel & 0xFFFFFF;
        s[0] = texel & 255;
        s[1] = (texel >> 8) & 255;
        s[2] = (texel >> 16) & 255;
      } else {
        for (int k = 0; k < 3; ++k) s[k] = MulByte(s[k], (texel >> (8 * k)) & 255);
        rgb = s[0] | s[1] << 8 | s[2] << 16;
      }
    }
    uint8_t* p = row + x * 4;
    const uint32_t da = p[3];
    if (da == 0 || alpha == 255) {
      const uint32_t out = rgb | alpha << 24;
      std::memcpy(p, &out, 4);
      continue;
    }
    // Over a translucent pixel: the reference's straight-alpha "over".
    const float a = ByteToColorChannel(static_cast<uint8_t>(alpha)), dA = ByteToColorChannel(static_cast<uint8_t>(da));
    const float oa = a + dA * (1.0f - a);
    for (int k = 0; k < 3; ++k)
      p[k] = ColorChannelToByte((ByteToColorChannel(static_cast<uint8_t>(s[k])) * a +
                                 ByteToColorChannel(p[k]) * dA * (1.0f - a)) / oa);
    p[3] = ColorChannelToByte(oa);
  }
}

// Fills `shape` with the batch's texture under uniform colour `col`
// (bytes), uv and mask coordinates from the planes of `fit`.
void FillShape(const Job& job, const Shape& shape, const Fit& fit, const UiVertex& v0, const UiVertex& v1,
               const UiVertex& v2, const uint32_t col[4]) {
  const UiDrawBatch& b = *job.batch;
  Texture& target = *job.target;
  const int W = target.Width(), H = target.Height();
  const Plane pu = fit.Of(v0.uv.x, v1.uv.x, v2.uv.x), pv = fit.Of(v0.uv.y, v1.uv.y, v2.uv.y);
  const bool textured = b.texture != nullptr;
  const Texels tex = textured ? Texels(*b.texture) : Texels();
  Texels maskTex[kMaxMasks];
  const int nm = static_cast<int>(std::min<size_t>(b.masks.size(), kMaxMasks));
  for (int m = 0; m < nm; ++m) maskTex[m] = Texels(*b.masks[static_cast<size_t>(m)].texture);
  auto fill = textured ? (nm == 0 ? FillSpan<0, true> : nm == 1 ? FillSpan<1, true> : FillSpan<-1, true>)
                       : (nm == 0 ? FillSpan<0, false> : nm == 1 ? FillSpan<1, false> : FillSpan<-1, false>);
  float ymin = shape.p[0].y, ymax = ymin;
  for (int i = 1; i < shape.n; ++i) {
    ymin = std::min(ymin, shape.p[i].y);
    ymax = std::max(ymax, shape.p[i].y);
  }
  const int y0 = std::max(static_cast<int>(std::floor(std::max(ymin, job.area.y))), 0);
  const int y1 = std::min(static_cast<int>(std::ceil(std::min(ymax, job.area.yMax()))), H);
  const float cx0 = std::max(job.area.x, 0.5f), cx1 = std::min(job.area.xMax(), static_cast<float>(W) - 0.5f);
  const raster::SampleFn sample = raster::ActiveKernels().sample;
  SpanWalk w;
  for (int y = y0; y < y1; ++y) {
    const float py = static_cast<float>(y) + 0.5f;
    if (py < job.area.y || py > job.area.yMax()) continue;
    int xs = 0, xe = 0;
    if (!shape.Span(py, cx0, cx1, xs, xe)) continue;
    xs = std::max(xs, 0);
    xe = std::min(xe, W);
    const float px0 = static_cast<float>(xs) + 0.5f;
    if (textured) {
      w.tx = tex.FixedX(pu.At(px0, py), true);
      w.ty = tex.FixedY(pv.At(px0, py), true);
      w.tdx = tex.FixedX(pu.ax, false);
      w.tdy = tex.FixedY(pv.ax, false);
    }
    for (int m = 0; m < nm; ++m) {
      const Affine2& t = b.masks[static_cast<size_t>(m)].toMaskUv;
      const Texels& mt = maskTex[m];
      w.mx[m] = mt.FixedX(t.a * px0 + t.c * py + t.tx, true);
      w.my[m] = mt.FixedY(t.b * px0 + t.d * py + t.ty, true);
      w.mdx[m] = mt.FixedX(t.a, false);
      w.mdy[m] = mt.FixedY(t.b, false);
      // uv outside 0..1 hides: texel positions outside -0.5 .. size - 0.5.
      w.mxMax[m] = mt.FixedX(1.0, true);
      w.myMax[m] = mt.FixedY(1.0, true);
    }
    fill(target.MutableRow(y), xs, xe, w, tex, maskTex, nm, col, sample);
  }
}

bool SameColor(const Color& a, const Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
bool InUnit(const Color& c) {
  return c.r >= 0 && c.r <= 1 && c.g >= 0 && c.g <= 1 && c.b >= 0 && c.b <= 1 && c.a >= 0 && c.a <= 1;
}

// The shape of points a, b, c(, d) counter-clockwise.
Shape MakeShape(std::initializer_list<Vec2> pts, bool flip) {
  Shape s;
  for (Vec2 p : pts) s.p[s.n++] = p;
  if (flip) std::reverse(s.p, s.p + s.n);
  return s;
}

}  // namespace

void RasterizeBatch(const UiDrawBatch& b, Texture& target) {
  const auto& v = b.vertices;
  // The fast path takes one colour per triangle, within 0..1.
  for (size_t t = 0; t + 2 < v.size(); t += 3) {
    if (!SameColor(v[t].color, v[t + 1].color) || !SameColor(v[t].color, v[t + 2].color) || !InUnit(v[t].color)) {
      RasterizeDrawList({b}, target);
      return;
    }
  }
  if (b.masks.size() > 8) {
    RasterizeDrawList({b}, target);
    return;
  }
  Job job{&b, &target, {0, 0, static_cast<float>(target.Width()), static_cast<float>(target.Height())}};
  if (b.clipped) job.area = job.area.Intersect(b.clip);
  size_t t = 0;
  while (t + 2 < v.size()) {
    const UiVertex &a = v[t], &bb = v[t + 1], &c = v[t + 2];
    const Fit fit(a.position, bb.position, c.position);
    const uint32_t col[4] = {ColorChannelToByte(a.color.r), ColorChannelToByte(a.color.g), ColorChannelToByte(a.color.b),
                             ColorChannelToByte(a.color.a)};
    if (!fit.Ok()) {
      t += 3;
      continue;
    }
    // (0 1 2)(0 2 3) of one parallelogram with one colour and affine uv: one
    // shape, so the shared diagonal is filled once.
    if (t + 5 < v.size()) {
      const UiVertex& d = v[t + 5];
      const bool pair = v[t + 3].position == a.position && v[t + 4].position == c.position &&
                        v[t + 3].uv == a.uv && v[t + 4].uv == c.uv && SameColor(d.color, a.color);
      if (pair) {
        const Vec2 expect = a.position + c.position - bb.position;  // the parallelogram's fourth corner
        const float span = std::max(1.0f, (c.position - a.position).Length());
        const Plane pu = fit.Of(a.uv.x, bb.uv.x, c.uv.x), pv = fit.Of(a.uv.y, bb.uv.y, c.uv.y);
        const bool flat = (expect - d.position).Length() <= 1e-4f * span &&
                          std::fabs(pu.At(d.position.x, d.position.y) - d.uv.x) <= 1e-5f &&
                          std::fabs(pv.At(d.position.x, d.position.y) - d.uv.y) <= 1e-5f;
        if (flat) {
          FillShape(job, MakeShape({a.position, bb.position, c.position, d.position}, fit.area2 < 0), fit, a, bb, c, col);
          t += 6;
          continue;
        }
      }
    }
    FillShape(job, MakeShape({a.position, bb.position, c.position}, fit.area2 < 0), fit, a, bb, c, col);
    t += 3;
  }
  target.Apply();
}

}  // namespace eng::ui
