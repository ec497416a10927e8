// [SECTION] The draw list, and a reference software rasteriser for it.
#include "engine/ui/draw_list.h"

#include <algorithm>
#include <cmath>

#include "engine/render/renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_internal.h"

namespace eng::ui {

namespace {
Rect ScreenBounds(const detail::Node& n) {
  const Rect& r = n.rect;
  Vec2 c[4] = {n.toScreen.Apply({r.x, r.y, 0}).xy(), n.toScreen.Apply({r.xMax(), r.y, 0}).xy(),
               n.toScreen.Apply({r.xMax(), r.yMax(), 0}).xy(), n.toScreen.Apply({r.x, r.yMax(), 0}).xy()};
  float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
  for (auto& p : c) {
    x0 = std::min(x0, p.x); x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y); y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

Rect Intersect(Rect a, Rect b) {
  float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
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

void BuildDrawList(std::vector<UiDrawBatch>& out, const Camera* camera) {
  out.clear();
  const detail::Frame& f = detail::Rebuild();
  for (const detail::CanvasRange& range : f.canvases) {
   if (!CanvasShownBy(*range.canvas, camera)) continue;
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
    g.toScreen = n.toScreen;
    g.pixelsPerUnit = std::sqrt(std::fabs(n.toScreen.a * n.toScreen.d - n.toScreen.b * n.toScreen.c));
    g.tint = el.graphic->color * el.graphic->stateTint;
    g.tint.a *= n.alpha;
    size_t first = out.size();
    el.graphic->Populate(g, out);
    if (out.size() == first) continue;
    bool clipped = false;
    Rect clip;
    std::vector<UiMask> masks;
    for (int c = n.clipParent; c >= 0; c = f.nodes[c].clipParent) {
      const detail::Node& cn = f.nodes[c];
      if (cn.rectMask || cn.spriteMask) {
        Rect b = ScreenBounds(cn);
        clip = clipped ? Intersect(clip, b) : b;
        clipped = true;
      }
      if (cn.spriteMask) {
        UiMask m;
        Affine2 toUv;
        float ppu = std::sqrt(std::fabs(cn.toScreen.a * cn.toScreen.d - cn.toScreen.b * cn.toScreen.c));
        if (cn.spriteMask->MaskMapping(ppu, m.texture, toUv)) {
          m.toMaskUv = toUv * cn.fromScreen;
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

void RasterizeDrawList(const std::vector<UiDrawBatch>& batches, Texture& target) {
  const int W = target.Width(), H = target.Height();
  for (const UiDrawBatch& b : batches) {
    Rect area{0, 0, static_cast<float>(W), static_cast<float>(H)};
    if (b.clipped) area = Intersect(area, b.clip);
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
