#include "engine/ui/ui_render.h"

#include <algorithm>
#include <cmath>

#include "engine/render/renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/draw_list.h"

namespace eng::ui {

namespace {

class UiDrawSource : public DrawSource {
 public:
  void CollectDraws(const RenderView& view, DrawList& out) override {
    int layer = SortingLayerIndex("UI");
    if (!view.ShowsLayer(layer)) return;
    // A capture camera gets its batches in its own view's pixels, so its
    // canvases' pictures line up with the pixels it renders.
    toWorld_ = {};
    camera_ = view.camera;
    if (view.camera && !view.camera->isMain && view.pixelsPerUnit > 0.0f) {
      toWorld_.grid = true;
      toWorld_.origin = {view.worldRect.x, view.worldRect.y};
      toWorld_.unitsPerPixel = 1.0f / view.pixelsPerUnit;
      BuildDrawList(batches_, view.camera, UiPixelGrid{toWorld_.origin, view.pixelsPerUnit});
    } else {
      BuildDrawList(batches_, view.camera);
    }
    int order = 0;
    size_t maskedIndex = 0;
    for (const UiDrawBatch& b : batches_) {
      if (!b.masks.empty()) {
        AddMasked(b, maskedIndex++, layer, order, out);
        continue;
      }
      const auto& v = b.vertices;
      if (v.size() == 6 && v[0].position.x == v[3].position.x && v[0].position.y == v[3].position.y &&
          v[2].position.x == v[4].position.x && v[2].position.y == v[4].position.y) {
        AddQuad(b, v[0], v[1], v[2], v[5], layer, order, out);
      } else {
        // Quads come as (0 1 2)(0 2 3); anything else as single triangles.
        size_t i = 0;
        for (; i + 6 <= v.size(); i += 6) {
          bool quad = v[i].position.x == v[i + 3].position.x && v[i].position.y == v[i + 3].position.y &&
                      v[i + 2].position.x == v[i + 4].position.x && v[i + 2].position.y == v[i + 4].position.y;
          if (!quad) break;
          AddQuad(b, v[i], v[i + 1], v[i + 2], v[i + 5], layer, order, out);
        }
        for (; i + 3 <= v.size(); i += 3) AddQuad(b, v[i], v[i + 1], v[i + 2], v[i + 2], layer, order, out);
      }
    }
  }

 private:
  // The renderer has no masks: a sprite-masked batch is rasterised on the
  // CPU (reference rasteriser, masks applied) into a texture covering its
  // screen bounds, drawn as one quad. Masked areas are small (icons, photos
  // in round frames), and the textures are kept from frame to frame.
  void AddMasked(const UiDrawBatch& b, size_t index, int layer, int order, DrawList& out) {
    if (b.vertices.empty()) return;
    float x0 = b.vertices[0].position.x, x1 = x0, y0 = b.vertices[0].position.y, y1 = y0;
    for (const UiVertex& v : b.vertices) {
      x0 = std::min(x0, v.position.x); x1 = std::max(x1, v.position.x);
      y0 = std::min(y0, v.position.y); y1 = std::max(y1, v.position.y);
    }
    if (b.clipped) {
      x0 = std::max(x0, b.clip.x); x1 = std::min(x1, b.clip.xMax());
      y0 = std::max(y0, b.clip.y); y1 = std::min(y1, b.clip.yMax());
    }
    float fx = std::floor(x0), fy = std::floor(y0);
    int w = static_cast<int>(std::ceil(x1) - fx), h = static_cast<int>(std::ceil(y1) - fy);
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096) return;
    UiDrawBatch local = b;
    for (UiVertex& v : local.vertices) v.position -= Vec2{fx, fy};
    local.clip = {b.clip.x - fx, b.clip.y - fy, b.clip.width, b.clip.height};
    Affine2 shift;
    shift.tx = fx;
    shift.ty = fy;
    for (UiMask& m : local.masks) m.toMaskUv = m.toMaskUv * shift;
    std::vector<MaskedEntry>& cache = CacheFor(camera_);
    if (index >= cache.size()) cache.resize(index + 1);
    MaskedEntry& e = cache[index];
    if (!e.tex || e.tex->Width() != w || e.tex->Height() != h) {
      e.tex = Texture::Create(w, h);
      e.Rasterize(local);
    } else if (!e.Holds(local)) {
      e.tex->Fill(Color::Clear());
      e.Rasterize(local);
    }
    UiDrawBatch quad;
    quad.texture = e.tex;
    UiVertex c[4] = {{{fx, fy}, {0, 0}, Color::White()},
                     {{fx + static_cast<float>(w), fy}, {1, 0}, Color::White()},
                     {{fx + static_cast<float>(w), fy + static_cast<float>(h)}, {1, 1}, Color::White()},
                     {{fx, fy + static_cast<float>(h)}, {0, 1}, Color::White()}};
    AddQuad(quad, c[0], c[1], c[2], c[3], layer, order, out);
  }

  // A masked batch's picture, kept from frame to frame with what it was made
  // from (in its own pixels: a batch that only moves by whole pixels, or does
  // not move, is drawn again without rasterising). Textures are held weakly:
  // a texture's control block outlives it while a weak reference does, so a
  // new texture can never pass for the one recorded.
  struct MaskedEntry {
    TexturePtr tex;
    std::vector<UiVertex> vertices;
    bool clipped = false;
    Rect clip;
    std::weak_ptr<Texture> texture;
    bool textured = false;
    uint64_t textureVersion = 0;
    struct MaskRef {
      std::weak_ptr<Texture> texture;
      uint64_t version = 0;
      Affine2 toMaskUv;
    };
    std::vector<MaskRef> masks;

    static bool Same(const std::weak_ptr<Texture>& w, const TexturePtr& t) {
      return !w.owner_before(t) && !t.owner_before(w) && !w.expired();
    }
    static bool Near(float a, float b, float tol) { return std::fabs(a - b) <= tol; }
    bool Holds(const UiDrawBatch& b) const {
      if (b.vertices.size() != vertices.size() || b.masks.size() != masks.size() || b.clipped != clipped) return false;
      if (textured != (b.texture != nullptr)) return false;
      if (b.texture && (!Same(texture, b.texture) || b.texture->Version() != textureVersion)) return false;
      // Positions are differences of screen positions: a whole-pixel move
      // leaves rounding noise far below a thousandth of a pixel.
      constexpr float kPx = 1e-3f, kUv = 1e-6f;
      for (size_t i = 0; i < vertices.size(); ++i) {
        const UiVertex &a = vertices[i], &n = b.vertices[i];
        if (!Near(a.position.x, n.position.x, kPx) || !Near(a.position.y, n.position.y, kPx) ||
            !Near(a.uv.x, n.uv.x, kUv) || !Near(a.uv.y, n.uv.y, kUv) || !(a.color == n.color))
          return false;
      }
      if (clipped && (!Near(clip.x, b.clip.x, kPx) || !Near(clip.y, b.clip.y, kPx) ||
                      !Near(clip.width, b.clip.width, kPx) || !Near(clip.height, b.clip.height, kPx)))
        return false;
      for (size_t i = 0; i < masks.size(); ++i) {
        const MaskRef& m = masks[i];
        const UiMask& n = b.masks[i];
        if (!Same(m.texture, n.texture) || n.texture->Version() != m.version) return false;
        // Mask uv over a few hundred pixels: 1e-6 per pixel, 1e-4 at the origin.
        const Affine2 &p = m.toMaskUv, &q = n.toMaskUv;
        if (!Near(p.a, q.a, kUv) || !Near(p.b, q.b, kUv) || !Near(p.c, q.c, kUv) || !Near(p.d, q.d, kUv) ||
            !Near(p.tx, q.tx, 1e-4f) || !Near(p.ty, q.ty, 1e-4f))
          return false;
      }
      return true;
    }
    void Rasterize(const UiDrawBatch& b) {
      RasterizeBatch(b, *tex);
      vertices = b.vertices;
      clipped = b.clipped;
      clip = b.clip;
      textured = b.texture != nullptr;
      texture = b.texture;
      textureVersion = b.texture ? b.texture->Version() : 0;
      masks.clear();
      for (const UiMask& m : b.masks) masks.push_back({m.texture, m.texture ? m.texture->Version() : 0, m.toMaskUv});
    }
  };

  // One cache per camera that draws: the main screen and a capture camera
  // draw the same batches in different pixels.
  std::vector<MaskedEntry>& CacheFor(const Camera* camera) {
    for (auto& [cam, entries] : caches_)
      if (cam == camera) return entries;
    // Capture cameras come and go with their scenes: keep the few latest.
    if (caches_.size() >= 4) caches_.erase(caches_.begin() + 1);
    caches_.emplace_back(camera, std::vector<MaskedEntry>{});
    return caches_.back().second;
  }

  // Batch pixels (the main screen's, or a capture view's) -> world units.
  struct ToWorld {
    bool grid = false;
    Vec2 origin;
    float unitsPerPixel = 1.0f;
    Vec2 operator()(Vec2 p) const { return grid ? origin + p * unitsPerPixel : ScreenToWorld(p); }
  };

  void AddQuad(const UiDrawBatch& b, UiVertex v0, UiVertex v1, UiVertex v2, UiVertex v3, int layer, int order,
               DrawList& out) const {
    UiVertex q[4] = {v0, v1, v2, v3};
    if (b.clipped) {
      float x0 = std::min({v0.position.x, v1.position.x, v2.position.x, v3.position.x});
      float x1 = std::max({v0.position.x, v1.position.x, v2.position.x, v3.position.x});
      float y0 = std::min({v0.position.y, v1.position.y, v2.position.y, v3.position.y});
      float y1 = std::max({v0.position.y, v1.position.y, v2.position.y, v3.position.y});
      float cx0 = std::max(x0, b.clip.x), cx1 = std::min(x1, b.clip.xMax());
      float cy0 = std::max(y0, b.clip.y), cy1 = std::min(y1, b.clip.yMax());
      if (cx0 >= cx1 || cy0 >= cy1) return;
      bool axisAligned = v0.position.y == v1.position.y && v1.position.x == v2.position.x &&
                         v2.position.y == v3.position.y && v3.position.x == v0.position.x;
      if (axisAligned && (cx0 > x0 || cx1 < x1 || cy0 > y0 || cy1 < y1)) {
        // Cut the rect and its uv alike (v0 lower-left ... v3 upper-left).
        auto lerp = [](float a, float b2, float t) { return a + (b2 - a) * t; };
        float tx0 = (cx0 - x0) / (x1 - x0), tx1 = (cx1 - x0) / (x1 - x0);
        float ty0 = (cy0 - y0) / (y1 - y0), ty1 = (cy1 - y0) / (y1 - y0);
        Vec2 uv00 = v0.uv, uv11 = v2.uv;
        float u0 = lerp(uv00.x, uv11.x, tx0), u1 = lerp(uv00.x, uv11.x, tx1);
        float w0 = lerp(uv00.y, uv11.y, ty0), w1 = lerp(uv00.y, uv11.y, ty1);
        q[0].position = {cx0, cy0}; q[0].uv = {u0, w0};
        q[1].position = {cx1, cy0}; q[1].uv = {u1, w0};
        q[2].position = {cx1, cy1}; q[2].uv = {u1, w1};
        q[3].position = {cx0, cy1}; q[3].uv = {u0, w1};
      }
    }
    DrawItem item;
    item.layer = layer;
    item.order = order;
    item.texture = b.texture.get();
    for (int k = 0; k < 4; ++k) {
      item.corners[k] = toWorld_(q[k].position);
      item.uv[k] = q[k].uv;
    }
    item.color = v0.color;
    out.Add(item);
  }

  std::vector<UiDrawBatch> batches_;
  std::vector<std::pair<const Camera*, std::vector<MaskedEntry>>> caches_;
  const Camera* camera_ = nullptr;
  ToWorld toWorld_;
};

UiDrawSource& Source() {
  static UiDrawSource s;
  return s;
}
Renderer* attached = nullptr;

}  // namespace

void AttachToRenderer(Renderer& renderer) {
  if (attached == &renderer) return;
  DetachFromRenderer();
  renderer.AddDrawSource(&Source());
  attached = &renderer;
}

void DetachFromRenderer() {
  if (attached && Renderer::Current() == attached) attached->RemoveDrawSource(&Source());
  attached = nullptr;
}

}  // namespace eng::ui
