#include "engine/ui/ui_render.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/render/affine_blit.h"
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
    const bool mainView = !toWorld_.grid;
    if (mainView) ++frame_;
    int order = 0;
    size_t maskedIndex = 0;
    for (const UiDrawBatch& b : batches_) {
      if (!b.masks.empty()) {
        AddMasked(b, maskedIndex++, layer, order, out);
        continue;
      }
      if (mainView && AddPrescaled(b, layer, order, out)) continue;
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
    if (mainView) TrimScaled();
  }

  // A capture's canvases, built (not drawn) as CollectDraws would build them,
  // with SvgPrefetchOnly on: their art at the capture's sizes is asked for
  // ahead.
  void PrefetchDraws(const RenderView& view) override {
    if (!view.ShowsLayer(SortingLayerIndex("UI"))) return;
    std::vector<UiDrawBatch> scratch;
    if (view.camera && !view.camera->isMain && view.pixelsPerUnit > 0.0f)
      BuildDrawList(scratch, view.camera, UiPixelGrid{{view.worldRect.x, view.worldRect.y}, view.pixelsPerUnit});
    else
      BuildDrawList(scratch, view.camera);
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
    if (e.tex && !toWorld_.grid && AddMaskedMoved(e, b, layer, order, out)) return;
    if (!e.tex || e.tex->Width() != w || e.tex->Height() != h) {
      e.tex = Texture::Create(w, h);
      e.Rasterize(local);
    } else if (!e.Holds(local)) {
      e.tex->Fill(Color::Clear());
      e.Rasterize(local);
    }
    e.origin = {fx, fy};
    e.moved = {};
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
    Vec2 origin;      // where the picture's lower-left pixel was on screen
    Affine2 moved{};  // the map it was last drawn under while moving
    uint64_t movedFrame = 0;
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

  // [SECTION] Pre-scaled pictures
  // An upright picture drawn at another size than its texels' (a stretched
  // panel, a painting shown smaller than its surface) costs the software
  // renderer a resampling of every covered pixel each frame. A batch of
  // upright quads of one texture (a simple image, or the nine pieces of a
  // sliced one) seen the same two frames in a row, relative to its bounds, is
  // resampled once into one picture of its whole-pixel bounds and drawn 1:1
  // from then on while the texture, the pieces and the size stay (moving it
  // keeps the picture; a size that animates keeps the direct path, as no
  // picture is made for a single frame). Each target pixel samples the piece
  // that holds its centre, so neighbouring pieces leave no seam; bilinear on
  // premultiplied texels, as the software device samples scaled copies.
  struct Piece {
    Rect rect;      // relative to the batch's lower-left corner, pixels
    Vec2 uv0, uv1;  // uv at the rect's lower-left and upper-right corners
    bool operator==(const Piece&) const = default;
  };
  struct Scaled {
    std::weak_ptr<Texture> source;
    uint64_t version = 0;
    std::vector<Piece> pieces;
    int w = 0, h = 0;
    uint64_t lastFrame = 0;
    TexturePtr picture;  // null until seen twice
  };
  static constexpr int kMinScaledPixels = 48 * 48;

  // The batch's upright pieces, or false when it is not such a batch or
  // nothing in it is scaled.
  static bool UprightPieces(const UiDrawBatch& b, Rect& bounds, std::vector<Piece>& pieces) {
    const auto& v = b.vertices;
    if (!b.texture || b.texture->Filter() != FilterMode::Bilinear || v.empty() || v.size() % 6 != 0) return false;
    const float tw = static_cast<float>(b.texture->Width()), th = static_cast<float>(b.texture->Height());
    const Color c = v[0].color;
    float x0 = v[0].position.x, y0 = v[0].position.y, x1 = x0, y1 = y0;
    bool scaled = false;
    pieces.clear();
    for (size_t i = 0; i < v.size(); i += 6) {
      const UiVertex &q0 = v[i], &q1 = v[i + 1], &q2 = v[i + 2], &q3 = v[i + 5];
      if (!(v[i + 3].position == q0.position) || !(v[i + 4].position == q2.position)) return false;
      if (q0.position.y != q1.position.y || q1.position.x != q2.position.x || q2.position.y != q3.position.y ||
          q3.position.x != q0.position.x || !(q1.position.x > q0.position.x) || !(q3.position.y > q0.position.y))
        return false;
      if (q0.uv.y != q1.uv.y || q1.uv.x != q2.uv.x || q2.uv.y != q3.uv.y || q3.uv.x != q0.uv.x) return false;
      for (const UiVertex* q : {&q0, &q1, &q2, &q3})
        if (!(q->color == c)) return false;
      const float w = q1.position.x - q0.position.x, h = q3.position.y - q0.position.y;
      if (std::fabs(w - std::fabs(q1.uv.x - q0.uv.x) * tw) >= 0.5f || std::fabs(h - std::fabs(q3.uv.y - q0.uv.y) * th) >= 0.5f)
        scaled = true;
      pieces.push_back({{q0.position.x, q0.position.y, w, h}, q0.uv, q2.uv});
      x0 = std::min(x0, q0.position.x);
      y0 = std::min(y0, q0.position.y);
      x1 = std::max(x1, q2.position.x);
      y1 = std::max(y1, q2.position.y);
    }
    bounds = {x0, y0, x1 - x0, y1 - y0};
    // Relative, and rounded to a thousandth of a pixel, so that a batch that
    // moves compares equal to itself.
    auto snap = [](float f) { return std::round(f * 1000.0f) / 1000.0f; };
    for (Piece& p : pieces) p.rect = {snap(p.rect.x - x0), snap(p.rect.y - y0), snap(p.rect.width), snap(p.rect.height)};
    return scaled;
  }

  bool AddPrescaled(const UiDrawBatch& b, int layer, int order, DrawList& out) {
    Rect bounds;
    if (!UprightPieces(b, bounds, pieces_)) return false;
    const int w = static_cast<int>(std::lround(bounds.width)), h = static_cast<int>(std::lround(bounds.height));
    if (w < 1 || h < 1 || w * h < kMinScaledPixels || w > 4096 || h > 4096) return false;
    const TexturePtr& tex = b.texture;
    Scaled* hit = nullptr;
    for (Scaled& e : scaled_)
      if (e.w == w && e.h == h && !e.source.owner_before(tex) && !tex.owner_before(e.source) && e.pieces == pieces_) {
        hit = &e;
        break;
      }
    if (!hit) {
      scaled_.push_back({tex, tex->Version(), pieces_, w, h, frame_, nullptr});
      return false;
    }
    const bool seenLastFrame = hit->lastFrame + 1 >= frame_;
    hit->lastFrame = frame_;
    if (hit->version != tex->Version()) {
      hit->version = tex->Version();
      hit->picture.reset();
      return false;
    }
    if (!hit->picture) {
      if (!seenLastFrame) return false;
      hit->picture = Compose(*tex, hit->pieces, bounds.width, bounds.height, w, h);
    }
    // The whole-pixel bounds about the same centre, the new picture over them.
    const Vec2 c = bounds.center();
    const Vec2 o{std::round(c.x - w * 0.5f), std::round(c.y - h * 0.5f)};
    UiDrawBatch quad;
    quad.texture = hit->picture;
    quad.clipped = b.clipped;
    quad.clip = b.clip;
    const Color col = b.vertices[0].color;
    UiVertex q[4] = {{o, {0, 0}, col},
                     {{o.x + w, o.y}, {1, 0}, col},
                     {{o.x + w, o.y + h}, {1, 1}, col},
                     {{o.x, o.y + h}, {0, 1}, col}};
    AddQuad(quad, q[0], q[1], q[2], q[3], layer, order, out);
    return true;
  }

  // Pictures not drawn this frame or the last go.
  void TrimScaled() {
    std::erase_if(scaled_, [this](const Scaled& e) { return e.lastFrame + 1 < frame_ || e.source.expired(); });
  }

  // The pieces (in a bw x bh area) resampled onto a w x h picture, each by
  // the software device's own sampler as an upright copy of its block of
  // texels with clamped edges (how the device draws the batch unkept): the
  // pixels whose centres fall in a piece sample only its texels, so a
  // stretched panel centre picks up no border beside it (a dark seam), and
  // each piece writes only its own pixels.
  static TexturePtr Compose(const Texture& t, const std::vector<Piece>& pieces, float bw, float bh, int w, int h) {
    TexturePtr out = Texture::Create(w, h);
    const int tw = t.Width(), th = t.Height();
    // An alpha-only source (a glyph page) is sampled as the white RGBA it
    // reads as.
    std::vector<uint8_t> white;
    if (t.Format() == TextureFormat::Alpha8) {
      const uint8_t* alpha = t.TopDownBytes();
      white.assign(static_cast<size_t>(tw) * th * 4, 255);
      for (size_t i = 0; i < static_cast<size_t>(tw) * th; ++i) white[4 * i + 3] = alpha[i];
    }
    const PixelBlock src{white.empty() ? t.TopDownBytes() : white.data(), tw, th, tw * 4};
    uint8_t* const pic = out->MutableTopDownBytes();  // every pixel is written below or stays clear
    const double sx = static_cast<double>(bw) / w, sy = static_cast<double>(bh) / h;  // area units per picture pixel
    for (const Piece& p : pieces) {
      // Picture pixels whose centres fall in the piece: [i0, i1) x [j0, j1), rows from the bottom.
      const int i0 = std::max(0, static_cast<int>(std::ceil(p.rect.x / sx - 0.5)));
      const int i1 = std::min(w, static_cast<int>(std::ceil(p.rect.xMax() / sx - 0.5)));
      const int j0 = std::max(0, static_cast<int>(std::ceil(p.rect.y / sy - 0.5)));
      const int j1 = std::min(h, static_cast<int>(std::ceil(p.rect.yMax() / sy - 0.5)));
      if (i0 >= i1 || j0 >= j1) continue;
      // The piece's block of texels, rows from the top, as the device cuts it.
      const double uA = p.uv0.x * tw, uB = p.uv1.x * tw;
      const double rA = (1.0 - p.uv0.y) * th, rB = (1.0 - p.uv1.y) * th;  // top-down rows at the rect's bottom, top
      AffineCopy c;
      c.srcX = static_cast<int>(std::lround(std::min(uA, uB)));
      c.srcW = static_cast<int>(std::lround(std::max(uA, uB))) - c.srcX;
      c.srcY = static_cast<int>(std::lround(std::min(rA, rB)));
      c.srcH = static_cast<int>(std::lround(std::max(rA, rB))) - c.srcY;
      if (c.srcW <= 0 || c.srcH <= 0) continue;
      // The block over the piece's rect in top-down picture pixels, mirrored
      // where its uv runs backwards.
      const double x0 = p.rect.x / sx, x1 = p.rect.xMax() / sx;
      const double top = h - p.rect.yMax() / sy, bottom = h - p.rect.y / sy;
      const bool mirrorX = uB < uA, flipY = rB > rA;  // rB > rA: the rect's top shows the block's bottom
      c.originX = static_cast<float>(mirrorX ? x1 : x0);
      c.axisXx = static_cast<float>((mirrorX ? x0 - x1 : x1 - x0) / c.srcW);
      c.originY = static_cast<float>(flipY ? bottom : top);
      c.axisYy = static_cast<float>((flipY ? top - bottom : bottom - top) / c.srcH);
      c.axisXy = c.axisYx = 0;
      c.clampEdges = true;
      const BlitRect area{i0, h - j1, i1 - i0, j1 - j0};
      RasterizeAffine(src, c, area, pic + (static_cast<size_t>(area.y) * w + area.x) * 4, w * 4);
    }
    out->Apply();
    out->SetReleasable(true);  // never written again: the renderer's copy is enough
    return out;
  }

  // A masked batch that moves as one piece while it animates (a cup that
  // squashes and turns with its slush and mask, all by one affine map of
  // the screen) is drawn as its kept picture under that map, for the
  // renderer to resample: no masking again while it moves. Once it holds
  // still a frame at a new place it is rasterised there (sharp again).
  // False when the batch changed otherwise, or is clipped.
  bool AddMaskedMoved(MaskedEntry& e, const UiDrawBatch& b, int layer, int order, DrawList& out) {
    if (b.vertices.size() != e.vertices.size() || b.vertices.size() < 3 || b.masks.empty()) return false;
    if (b.masks.size() != e.masks.size() || e.textured != (b.texture != nullptr)) return false;
    // A masked batch is clipped to its masks' bounds; that clip hides nothing
    // the masks do not, so it moves with them. Any other clip (a scroll
    // view's) does not.
    auto masksBound = [](const std::vector<Affine2>& maps, Vec2 shift) {
      Rect r;
      bool first = true;
      for (const Affine2& toUv : maps) {
        const Affine2 inv = toUv.Inverse();
        float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
        for (Vec2 uv : {Vec2{0, 0}, Vec2{1, 0}, Vec2{0, 1}, Vec2{1, 1}}) {
          const Vec2 p = inv.Apply({uv.x, uv.y, 0}).xy() + shift;
          x0 = std::min(x0, p.x); y0 = std::min(y0, p.y);
          x1 = std::max(x1, p.x); y1 = std::max(y1, p.y);
        }
        const Rect m{x0, y0, x1 - x0, y1 - y0};
        r = first ? m : r.Intersect(m);
        first = false;
      }
      return r;
    };
    auto near = [](const Rect& a, const Rect& c) {
      return std::fabs(a.x - c.x) < 0.5f && std::fabs(a.y - c.y) < 0.5f && std::fabs(a.xMax() - c.xMax()) < 0.5f &&
             std::fabs(a.yMax() - c.yMax()) < 0.5f;
    };
    std::vector<Affine2> thenMaps, nowMaps;
    for (const MaskedEntry::MaskRef& r : e.masks) thenMaps.push_back(r.toMaskUv);
    for (const UiMask& m : b.masks) nowMaps.push_back(m.toMaskUv);
    if (!e.clipped || !b.clipped) return false;
    const Rect thenClip{e.clip.x + e.origin.x, e.clip.y + e.origin.y, e.clip.width, e.clip.height};
    if (!near(thenClip, masksBound(thenMaps, e.origin)) || !near(b.clip, masksBound(nowMaps, {}))) return false;
    if (b.texture && (!MaskedEntry::Same(e.texture, b.texture) || b.texture->Version() != e.textureVersion)) return false;
    // The map from the kept vertices (screen pixels then) to today's.
    auto then = [&](size_t k) { return e.vertices[k].position + e.origin; };
    const Vec2 p0 = then(0), p1 = then(1), p2 = then(2);
    const Vec2 q0 = b.vertices[0].position, q1 = b.vertices[1].position, q2 = b.vertices[2].position;
    const Vec2 a = p1 - p0, c = p2 - p0;
    const float det = a.x * c.y - a.y * c.x;
    if (std::fabs(det) < 1e-3f) return false;
    const Vec2 qa = q1 - q0, qc = q2 - q0;
    Affine2 m;  // screen then -> screen now
    m.a = (qa.x * c.y - qc.x * a.y) / det;
    m.c = (qc.x * a.x - qa.x * c.x) / det;
    m.b = (qa.y * c.y - qc.y * a.y) / det;
    m.d = (qc.y * a.x - qa.y * c.x) / det;
    m.tx = q0.x - (m.a * p0.x + m.c * p0.y);
    m.ty = q0.y - (m.b * p0.x + m.d * p0.y);
    const bool still = std::fabs(m.a - 1) < 1e-5f && std::fabs(m.d - 1) < 1e-5f && std::fabs(m.b) < 1e-5f &&
                       std::fabs(m.c) < 1e-5f && std::fabs(m.tx) < 1e-3f && std::fabs(m.ty) < 1e-3f;
    if (still) return false;  // the plain kept picture (or a change) below
    for (size_t k = 0; k < b.vertices.size(); ++k) {
      const UiVertex &o = e.vertices[k], &n = b.vertices[k];
      const Vec2 want = m.Apply({then(k).x, then(k).y, 0}).xy();
      if (std::fabs(want.x - n.position.x) > 0.05f || std::fabs(want.y - n.position.y) > 0.05f) return false;
      if (!(o.uv == n.uv) || !(o.color == n.color)) return false;
    }
    // Each mask maps today's pixels as the kept one mapped the pixels then.
    const float w = static_cast<float>(e.tex->Width()), h = static_cast<float>(e.tex->Height());
    for (size_t i = 0; i < b.masks.size(); ++i) {
      const MaskedEntry::MaskRef& r = e.masks[i];
      const UiMask& n = b.masks[i];
      if (!MaskedEntry::Same(r.texture, n.texture) || n.texture->Version() != r.version) return false;
      for (Vec2 corner : {Vec2{0, 0}, Vec2{w, 0}, Vec2{0, h}}) {
        const Vec2 before = r.toMaskUv.Apply({corner.x, corner.y, 0}).xy();  // kept mapping: local pixels
        const Vec2 at = m.Apply({corner.x + e.origin.x, corner.y + e.origin.y, 0}).xy();
        const Vec2 now = n.toMaskUv.Apply({at.x, at.y, 0}).xy();
        if (std::fabs(before.x - now.x) > 1e-3f || std::fabs(before.y - now.y) > 1e-3f) return false;
      }
    }
    // Held still since an earlier frame at this new place: rasterise it
    // there. (A frame drawn twice, for a screenshot, is not holding still.)
    const uint64_t frame = Engine::Exists() ? Time().frameCount : 0;
    const bool same = e.moved.a == m.a && e.moved.b == m.b && e.moved.c == m.c && e.moved.d == m.d &&
                      e.moved.tx == m.tx && e.moved.ty == m.ty;
    if (same && e.movedFrame != frame) return false;
    e.moved = m;
    e.movedFrame = frame;
    UiDrawBatch quad;
    quad.texture = e.tex;
    auto at = [&](float x, float y) { return m.Apply({e.origin.x + x, e.origin.y + y, 0}).xy(); };
    UiVertex q[4] = {{at(0, 0), {0, 0}, Color::White()},
                     {at(w, 0), {1, 0}, Color::White()},
                     {at(w, h), {1, 1}, Color::White()},
                     {at(0, h), {0, 1}, Color::White()}};
    AddQuad(quad, q[0], q[1], q[2], q[3], layer, order, out);
    return true;
  }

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
  std::vector<Scaled> scaled_;
  std::vector<Piece> pieces_;  // scratch
  uint64_t frame_ = 0;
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
