// [SECTION] The draw list, and a reference software rasteriser for it.
#include "engine/ui/draw_list.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/render/renderer.h"
#include "engine/render/svg.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_internal.h"

namespace eng::ui {

namespace {
Rect ScreenBounds(const Rect& r, const Affine2& toScreen) {
  Vec2 c[4] = {toScreen.Apply({r.x, r.y, 0}).xy(), toScreen.Apply({r.xMax(), r.y, 0}).xy(),
               toScreen.Apply({r.xMax(), r.yMax(), 0}).xy(), toScreen.Apply({r.x, r.yMax(), 0}).xy()};
  float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
  for (auto& p : c) {
    x0 = std::min(x0, p.x); x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y); y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

namespace {
bool CanvasShownBy(const Canvas& c, const Camera* camera) {
  bool mainView = camera == nullptr || camera->isMain;
  switch (c.renderMode) {
    case Canvas::RenderMode::WorldSpace: return true;
    case Canvas::RenderMode::ScreenSpace: return mainView;
    case Canvas::RenderMode::CameraSpace:
      return c.camera && !c.camera->isMain ? c.camera == camera : mainView;
  }
  return false;
}
}  // namespace

namespace {
// Main-screen pixels -> grid pixels: a uniform scale and a shift, as both
// views are orthographic and unrotated. In double: a capture camera sits far
// from the main one (100 world units is 19200 main pixels at 1080 x 1920).
Affine2 ScreenToGrid(const UiPixelGrid& grid) {
  const Affine2 m = detail::MainWorldToScreen();
  const double s = m.a, g = grid.pixelsPerUnit;
  Affine2 r;
  if (s == 0.0) return r;
  r.a = r.d = static_cast<float>(g / s);
  r.tx = static_cast<float>((-m.tx / s - grid.worldOrigin.x) * g);
  r.ty = static_cast<float>((-m.ty / s - grid.worldOrigin.y) * g);
  return r;
}

float UniformScale(const Affine2& m) { return std::sqrt(std::fabs(m.a * m.d - m.b * m.c)); }

// The texels of a texture that are not fully transparent: [x0, x1) x
// [y0, y1), rows from the bottom; empty (x1 <= x0) when all are. Kept per
// texture and version: a picture is scanned once, not at every capture.
struct TexelBounds {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
TexelBounds VisibleTexels(const TexturePtr& tex) {
  struct Entry {
    std::weak_ptr<Texture> texture;
    uint64_t version = 0;
    int w = 0, h = 0;
    TexelBounds bounds;
  };
  static std::vector<Entry> cache;
  for (Entry& e : cache)
    if (e.texture.lock() == tex && e.version == tex->Version() && e.w == tex->Width() && e.h == tex->Height())
      return e.bounds;
  std::erase_if(cache, [](const Entry& e) { return e.texture.expired(); });
  const int w = tex->Width(), h = tex->Height();
  TexelBounds b{w, h, 0, 0};
  const int bpp = tex->BytesPerPixel();
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = tex->Row(y) + tex->AlphaOffset();
    int first = -1, last = -1;
    for (int x = 0; x < w; ++x)
      if (row[x * bpp]) {
        first = x;
        break;
      }
    if (first < 0) continue;
    for (int x = w - 1; x >= first; --x)
      if (row[x * bpp]) {
        last = x;
        break;
      }
    b.x0 = std::min(b.x0, first);
    b.x1 = std::max(b.x1, last + 1);
    b.y0 = std::min(b.y0, y);
    b.y1 = std::max(b.y1, y + 1);
  }
  if (b.x1 <= b.x0) b = {};
  if (cache.size() >= 64) cache.erase(cache.begin());
  cache.push_back({tex, tex->Version(), w, h, b});
  return b;
}

// An unrotated 1:1 quad shrinks to the texels it shows that are not fully
// transparent: those draw nothing, and a software renderer still blends
// every one of them (the cup's layers are mostly margin).
void CropToVisibleTexels(const TexturePtr& tex, UiVertex& p0, UiVertex& p1, UiVertex& p2, UiVertex& p3) {
  const float tw = static_cast<float>(tex->Width()), th = static_cast<float>(tex->Height());
  // Only the plain orientation: x and u grow together, and y and v.
  if (!(p1.position.x > p0.position.x && p1.uv.x > p0.uv.x && p3.position.y > p0.position.y && p3.uv.y > p0.uv.y))
    return;
  const int u0 = static_cast<int>(std::lround(p0.uv.x * tw)), u1 = static_cast<int>(std::lround(p1.uv.x * tw));
  const int v0 = static_cast<int>(std::lround(p0.uv.y * th)), v1 = static_cast<int>(std::lround(p3.uv.y * th));
  const TexelBounds vis = VisibleTexels(tex);
  const int x0 = std::max(u0, vis.x0), x1 = std::min(u1, vis.x1);
  const int y0 = std::max(v0, vis.y0), y1 = std::min(v1, vis.y1);
  if (x1 <= x0 || y1 <= y0) return;  // nothing visible: left whole (rare)
  const Vec2 o = p0.position;
  const float X0 = o.x + static_cast<float>(x0 - u0), X1 = o.x + static_cast<float>(x1 - u0);
  const float Y0 = o.y + static_cast<float>(y0 - v0), Y1 = o.y + static_cast<float>(y1 - v0);
  const float U0 = static_cast<float>(x0) / tw, U1 = static_cast<float>(x1) / tw;
  const float V0 = static_cast<float>(y0) / th, V1 = static_cast<float>(y1) / th;
  p0.position = {X0, Y0};
  p0.uv = {U0, V0};
  p1.position = {X1, Y0};
  p1.uv = {U1, V0};
  p2.position = {X1, Y1};
  p2.uv = {U1, V1};
  p3.position = {X0, Y1};
  p3.uv = {U0, V1};
}

// A textured rectangle whose sides are within a pixel of the texels they
// show becomes exactly that many pixels long (scaled about its centre); an
// unrotated one also gets whole-pixel corners. The renderer then copies the
// picture 1:1 instead of stretching it by a fraction of a pixel, which a
// software renderer does through a filtered, temporary copy of the picture.
void SnapToTexels(UiDrawBatch& b) {
  if (!b.texture) return;
  const float tw = static_cast<float>(b.texture->Width()), th = static_cast<float>(b.texture->Height());
  std::vector<UiVertex>& v = b.vertices;
  for (size_t i = 0; i + 6 <= v.size(); i += 6) {
    // Quads come as (0 1 2)(0 2 3); anything else is left alone.
    UiVertex &p0 = v[i], &p1 = v[i + 1], &p2 = v[i + 2], &p3 = v[i + 5];
    if (!(v[i + 3].position == p0.position) || !(v[i + 4].position == p2.position)) return;
    const Vec2 a = p1.position - p0.position, e = p3.position - p0.position;
    const float la = a.Length(), le = e.Length();
    if (la < 1.0f || le < 1.0f) continue;
    if (std::fabs(Vec2::Dot(a, e)) > 1e-3f * la * le) continue;  // not a rectangle
    if (Vec2::Distance(p0.position + a + e, p2.position) > 0.05f) continue;
    // u runs along the first side, v along the second.
    if (p3.uv.x != p0.uv.x || p1.uv.y != p0.uv.y || p2.uv.x != p1.uv.x || p2.uv.y != p3.uv.y) continue;
    const float nu = std::fabs(p1.uv.x - p0.uv.x) * tw, nv = std::fabs(p3.uv.y - p0.uv.y) * th;
    const float ru = std::round(nu), rv = std::round(nv);
    if (ru < 1.0f || rv < 1.0f || std::fabs(nu - ru) > 1e-3f || std::fabs(nv - rv) > 1e-3f) continue;
    if (std::fabs(la - ru) > 1.0f || std::fabs(le - rv) > 1.0f) continue;
    const Vec2 ea = a * (ru / la), ee = e * (rv / le);
    Vec2 c = (p0.position + p2.position) * 0.5f;
    const bool upright = (std::fabs(a.y) < 1e-3f * la && std::fabs(e.x) < 1e-3f * le) ||
                         (std::fabs(a.x) < 1e-3f * la && std::fabs(e.y) < 1e-3f * le);
    if (upright) {
      const float w = std::fabs(ea.x + ee.x), h = std::fabs(ea.y + ee.y);
      c = {std::round(c.x - w * 0.5f) + w * 0.5f, std::round(c.y - h * 0.5f) + h * 0.5f};
    }
    const Vec2 q0 = c - (ea + ee) * 0.5f;
    p0.position = q0;
    p1.position = q0 + ea;
    p2.position = q0 + ea + ee;
    p3.position = q0 + ee;
    if (upright) CropToVisibleTexels(b.texture, p0, p1, p2, p3);
    v[i + 3] = p0;
    v[i + 4] = p2;
  }
}

void Populate(const detail::Frame& f, std::vector<UiDrawBatch>& out, const Camera* camera, const UiPixelGrid* grid) {
  out.clear();
  const Affine2 toGrid = grid ? ScreenToGrid(*grid) : Affine2{};
  const Affine2 fromGrid = toGrid.Inverse();
  // Local -> output pixels and back (the grid's when there is one).
  auto toPx = [&](const detail::Node& n) { return grid ? toGrid * n.toScreen : n.toScreen; };
  auto fromPx = [&](const detail::Node& n) { return grid ? n.fromScreen * fromGrid : n.fromScreen; };
  for (const detail::CanvasRange& range : f.canvases) {
   if (!CanvasShownBy(*range.canvas, camera)) continue;
   // A capture camera's own canvas is rasterised at the density it is drawn
   // at; the others keep the main screen's (their art is on screen too).
   const bool ownGrid = grid && !range.onScreen;
   for (int ei = range.elementBegin; ei < range.elementEnd; ++ei) {
    const detail::Element& el = f.elements[ei];
    const detail::Node& n = f.nodes[el.node];
    if (n.alpha <= 0.0f) continue;
    if (n.spriteMask == el.graphic) {
      const Mask* m = n.object->GetComponent<Mask>();
      if (m && !m->showMaskGraphic) continue;
    }
    UiGeometry g;
    g.rect = n.rect;
    g.toScreen = toPx(n);
    g.pixelsPerUnit = UniformScale(ownGrid || !grid ? g.toScreen : n.toScreen);
    g.tint = el.graphic->color * el.graphic->stateTint;
    g.tint.a *= n.alpha;
    g.exactPixels = ownGrid;
    if (!grid && range.canvas->renderMode == Canvas::RenderMode::ScreenSpace)
      g.restPixelsPerUnit = range.canvas->scaleFactor();
    size_t first = out.size();
    el.graphic->Populate(g, out);
    // A dry run (SvgPrefetchOnly) also asks for the masks of pictures it
    // left out, which the pass run for real will draw.
    if (out.size() == first && !SvgPrefetchOnly()) continue;
    if (ownGrid)
      for (size_t i = first; i < out.size(); ++i) SnapToTexels(out[i]);
    bool clipped = false;
    Rect clip;
    std::vector<UiMask> masks;
    for (int c = n.clipParent; c >= 0; c = f.nodes[c].clipParent) {
      const detail::Node& cn = f.nodes[c];
      if (cn.rectMask || cn.spriteMask) {
        Rect b = ScreenBounds(cn.rect, toPx(cn));
        clip = clipped ? clip.Intersect(b) : b;
        clipped = true;
      }
      if (cn.spriteMask) {
        UiMask m;
        Affine2 toUv;
        float ppu = UniformScale(ownGrid || !grid ? toPx(cn) : cn.toScreen);
        if (cn.spriteMask->MaskMapping(ppu, m.texture, toUv)) {
          m.toMaskUv = toUv * fromPx(cn);
          masks.insert(masks.begin(), std::move(m));
        }
      }
    }
    for (size_t i = first; i < out.size(); ++i) {
      out[i].clipped = clipped;
      out[i].clip = clip;
      out[i].masks = masks;
      if (!out[i].source) out[i].source = n.object;
    }
   }
  }
}

void Build(std::vector<UiDrawBatch>& out, const Camera* camera, const UiPixelGrid* grid) {
  // The main screen's passes go on frame after frame; a capture is one picture.
  const bool onScreen = grid == nullptr && (camera == nullptr || camera->isMain);
  detail::BeginRasterPass(onScreen);
  const detail::Frame& f = detail::Rebuild();
  // A pass that finds pictures without a raster (a scene's first frame, a
  // page of pictures opening, a capture of new art) has them made on the workers at once instead
  // of one after the other here, then runs again from the same state: the
  // same batches the one pass would have made.
  const bool defer = SvgRastersAhead();
  detail::SetArtDeferred(defer);
  Populate(f, out, camera, grid);
  detail::SetArtDeferred(false);
  if (defer && WaitForQueuedSvgRasters()) {
    detail::RepeatRasterPass(true);
    Populate(f, out, camera, grid);
    detail::RepeatRasterPass(false);
  }
  if (onScreen) SvgDrawingPassEnded();
}
}  // namespace

void BuildDrawList(std::vector<UiDrawBatch>& out, const Camera* camera) { Build(out, camera, nullptr); }

void BuildDrawList(std::vector<UiDrawBatch>& out, const Camera* camera, const UiPixelGrid& grid) {
  Build(out, camera, &grid);
}

void RasterizeDrawList(const std::vector<UiDrawBatch>& batches, Texture& target) {
  const int W = target.Width(), H = target.Height();
  for (const UiDrawBatch& b : batches) {
    Rect area{0, 0, static_cast<float>(W), static_cast<float>(H)};
    if (b.clipped) area = area.Intersect(b.clip);
    for (size_t t = 0; t + 2 < b.vertices.size(); t += 3) {
      const UiVertex& v0 = b.vertices[t];
      const UiVertex& v1 = b.vertices[t + 1];
      const UiVertex& v2 = b.vertices[t + 2];
      float area2 = (v1.position.x - v0.position.x) * (v2.position.y - v0.position.y) -
                    (v2.position.x - v0.position.x) * (v1.position.y - v0.position.y);
      if (std::fabs(area2) < 1e-8f) continue;
      float minx = std::min({v0.position.x, v1.position.x, v2.position.x});
      float maxx = std::max({v0.position.x, v1.position.x, v2.position.x});
      float miny = std::min({v0.position.y, v1.position.y, v2.position.y});
      float maxy = std::max({v0.position.y, v1.position.y, v2.position.y});
      int x0 = std::max(static_cast<int>(std::floor(std::max(minx, area.x))), 0);
      int x1 = std::min(static_cast<int>(std::ceil(std::min(maxx, area.xMax()))), W);
      int y0 = std::max(static_cast<int>(std::floor(std::max(miny, area.y))), 0);
      int y1 = std::min(static_cast<int>(std::ceil(std::min(maxy, area.yMax()))), H);
      for (int y = y0; y < y1; ++y) {
        uint8_t* row = target.MutableRow(y);
        float py = static_cast<float>(y) + 0.5f;
        if (py < area.y || py > area.yMax()) continue;
        for (int x = x0; x < x1; ++x) {
          float px = static_cast<float>(x) + 0.5f;
          if (px < area.x || px > area.xMax()) continue;
          // Barycentric weights; a pixel centre on a shared edge goes to one side only.
          float w0 = ((v1.position.x - px) * (v2.position.y - py) - (v2.position.x - px) * (v1.position.y - py)) / area2;
          float w1 = ((v2.position.x - px) * (v0.position.y - py) - (v0.position.x - px) * (v2.position.y - py)) / area2;
          float w2 = 1.0f - w0 - w1;
          if (w0 < 0.0f || w1 < 0.0f || w2 < 0.0f) continue;
          Color c = v0.color * w0 + v1.color * w1 + v2.color * w2;
          if (b.texture) {
            float u = v0.uv.x * w0 + v1.uv.x * w1 + v2.uv.x * w2;
            float v = v0.uv.y * w0 + v1.uv.y * w1 + v2.uv.y * w2;
            c = c * b.texture->GetPixelBilinear(u, v);
          }
          for (const UiMask& m : b.masks) {
            Vec2 uv = m.toMaskUv.Apply({px, py, 0}).xy();
            if (uv.x < 0 || uv.x > 1 || uv.y < 0 || uv.y > 1) { c.a = 0; break; }
            c.a *= m.texture->GetPixelBilinear(uv.x, uv.y).a;
          }
          if (c.a <= 0.0f) continue;
          uint8_t* p = row + x * 4;
          float a = Clamp01(c.a), da = ByteToColorChannel(p[3]);
          float oa = a + da * (1.0f - a);
          auto mix = [&](float s, uint8_t d) {
            float dv = ByteToColorChannel(d);
            return oa > 0 ? (s * a + dv * da * (1.0f - a)) / oa : 0.0f;
          };
          p[0] = ColorChannelToByte(mix(c.r, p[0]));
          p[1] = ColorChannelToByte(mix(c.g, p[1]));
          p[2] = ColorChannelToByte(mix(c.b, p[2]));
          p[3] = ColorChannelToByte(oa);
        }
      }
    }
  }
  target.Apply();
}

}  // namespace eng::ui
