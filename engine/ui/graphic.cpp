// [SECTION] Graphic, Image, RawImage: their triangles for the draw list.
#include "engine/ui/graphic.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/content/scene_loader.h"
#include "engine/core/log.h"
#include "engine/render/png.h"
#include "engine/render/svg.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_internal.h"

namespace eng {

namespace {

UiVertex V(const UiGeometry& g, Vec2 local, Vec2 uv) {
  return {g.toScreen.Apply(Vec3(local)).xy(), uv, g.tint};
}

// Two triangles of the local rect r with the uv rect uv.
void Quad(const UiGeometry& g, UiDrawBatch& b, Rect r, Rect uv) {
  if (r.width <= 0.0f || r.height <= 0.0f) return;
  UiVertex v0 = V(g, {r.x, r.y}, {uv.x, uv.y});
  UiVertex v1 = V(g, {r.xMax(), r.y}, {uv.xMax(), uv.y});
  UiVertex v2 = V(g, {r.xMax(), r.yMax()}, {uv.xMax(), uv.yMax()});
  UiVertex v3 = V(g, {r.x, r.yMax()}, {uv.x, uv.yMax()});
  b.vertices.insert(b.vertices.end(), {v0, v1, v2, v0, v2, v3});
}

// Maps a local point of rect r to the uv rect.
Vec2 MapUv(Vec2 p, Rect r, Rect uv) {
  float u = r.width > 0 ? (p.x - r.x) / r.width : 0.0f;
  float v = r.height > 0 ? (p.y - r.y) / r.height : 0.0f;
  return {uv.x + u * uv.width, uv.y + v * uv.height};
}

// The rect shrunk to the aspect, centred.
Rect FitAspect(Rect r, float aspect) {
  if (aspect <= 0.0f || r.height <= 0.0f) return r;
  if (r.width / r.height > aspect) {
    float w = r.height * aspect;
    return {r.x + (r.width - w) * 0.5f, r.y, w, r.height};
  }
  float h = r.width / aspect;
  return {r.x, r.y + (r.height - h) * 0.5f, r.width, h};
}

int Px(float v) { return std::max(1, static_cast<int>(std::lround(v))); }

// A raster size on the ladder of steps of 2^(1/3) at or above `px` (at most
// 26 % larger: drawn smaller by the renderer's bilinear sampler, which keeps
// thin lines up to about that).
int LadderUp(int px) {
  const double k = std::ceil(3.0 * std::log2(static_cast<double>(std::max(1, px))) - 1e-9);
  return std::max(px, static_cast<int>(std::lround(std::exp2(k / 3.0))));
}

// Rasterising vector art is the costliest thing a UI frame can do (about
// half a millisecond a picture). Art that can wait takes turns within a
// budget per drawing pass: a raster that only sharpens what is already
// shown (a size on the move, the exact size once still), or a first raster
// of a picture drawn faint (a pop-up fading in). Art seen for the first
// time at half opacity or more is always made: a scene's first frame draws
// everything. The budget is checked before each raster, so every pass makes
// at least one.
constexpr double kWaitingArtSeconds = 0.0008;
double g_passSpent = 0.0;
bool g_artMayWait = true;
// Drawing passes begun; a pass run again keeps its number (and its budget
// spent so far), so it makes the same choices as the first run.
uint64_t g_passId = 0;
bool g_repeatPass = false;
bool g_deferArt = false;

}  // namespace

void ui::detail::BeginRasterPass(bool artMayWait) {
  g_passSpent = 0.0;
  g_artMayWait = artMayWait;
  ++g_passId;
  g_repeatPass = false;
}

void ui::detail::SetArtDeferred(bool on) { g_deferArt = on; }
void ui::detail::RepeatRasterPass(bool on) { g_repeatPass = on; }

RectTransform* Graphic::rectTransform() const { return GetComponent<RectTransform>(); }
void Graphic::Populate(const UiGeometry&, std::vector<UiDrawBatch>&) {}

// ---------------------------------------------------------------------------
// [SECTION] Image

void Image::SetSpriteName(const std::string& name) {
  if (name == spriteName_) return;
  spriteName_ = name;
  svgTexture_.reset();
  stretched_.reset();
  naturalKnown_ = false;
}

void Image::SetSprite(SpritePtr sprite) {
  sprite_ = std::move(sprite);
  svgTexture_.reset();
  stretched_.reset();
}

Vec2 Image::NaturalSize() const {
  if (sprite_) return {sprite_->GetRect().width, sprite_->GetRect().height};
  if (spriteName_.empty()) return {};
  if (!naturalKnown_) {
    naturalKnown_ = true;
    natural_ = {};
    if (!SvgNaturalSize(spriteName_, natural_)) natural_ = {};
  }
  return natural_;
}

void Image::SetNativeSize() {
  if (auto* rt = rectTransform()) {
    Vec2 n = NaturalSize();
    if (n.x > 0 && n.y > 0) rt->sizeDelta = n + (rt->sizeDelta - rt->size());
  }
}

TexturePtr Image::TextureFor(float pixelsPerUnit, Rect rect, bool exactPixels, float restPixelsPerUnit,
                             float alpha) const {
  if (sprite_) return sprite_->GetTexture();
  if (spriteName_.empty()) return nullptr;
  // A pass run again starts from the state this pass found (see RasterState).
  if (g_repeatPass && passStart_.pass == g_passId) {
    svgTexture_ = passStart_.texture;
    svgW_ = passStart_.svgW;
    svgH_ = passStart_.svgH;
    askedW_ = passStart_.askedW;
    askedH_ = passStart_.askedH;
    sameDraws_ = passStart_.sameDraws;
  } else if (!g_repeatPass) {
    passStart_ = {g_passId, svgTexture_, svgW_, svgH_, askedW_, askedH_, sameDraws_};
  }
  Vec2 nat = NaturalSize();
  int wPx, hPx;
  if (imageType == Type::Sliced && nat.y > 0) {
    wPx = 0;
    hPx = Px(nat.y * pixelsPerUnit);
  } else {
    wPx = Px(rect.width * pixelsPerUnit);
    hPx = Px(rect.height * pixelsPerUnit);
  }
  // The SVG keeps its shape (fitted inside the asked size) and a simple
  // image stretches it over the rect; at exact pixels the art is rasterised
  // stretched to the rect's size instead, so it is drawn without scaling
  // (one error line and the placeholder for a corrupt file, as below).
  if (exactPixels && imageType == Type::Simple && !preserveAspect && nat.x > 0 && nat.y > 0) {
    if (!stretched_ || stretched_->Width() != wPx || stretched_->Height() != hPx) {
      // Made on the workers beside the pass's other new rasters (a capture
      // of new art asks for several), drawn when the pass runs again.
      if (g_deferArt && wPx > 0 && hPx > 0 && QueueSvgRaster(spriteName_, wPx, hPx, true)) return nullptr;
      if (SvgPrefetchOnly()) {  // a dry run: made ahead, drawn by the pass run for real
        if (wPx > 0 && hPx > 0) PrefetchSvg(spriteName_, wPx, hPx, true);
        return stretched_;
      }
      stretched_ = LoadSvgTextureStretched(spriteName_, wPx, hPx);
      if (!stretched_) stretched_ = MakePlaceholderTexture(wPx, hPx);
    }
    return stretched_;
  }
  // Rasterise again only when the size changes. A size asked for fewer than
  // kSettleDraws draws in a row is on the move (a pop-up zooming in or out,
  // or pausing a frame or two at the top of its overshoot): it is drawn from
  // the raster it has while that is not smaller (scaled down by the
  // renderer), else from one on a ladder of sizes a little above it (the
  // ladder's rasters are cached, so a zoom makes a handful, and the next
  // zoom none), and rasterised at its exact size once it has held still.
  constexpr int kSettleDraws = 6;
  if (wPx != askedW_ || hPx != askedH_) sameDraws_ = 0;
  sameDraws_ = std::min(sameDraws_ + 1, kSettleDraws + 1);
  const bool moving = sameDraws_ <= kSettleDraws;
  askedW_ = wPx;
  askedH_ = hPx;
  if (moving && svgTexture_) {
    // A raster it has that is as large, and at most four times as large,
    // serves as it is (a pop-up zooming out, a pulse coming back); past the
    // density it rests at (a pop-up overshooting its resting size for a few
    // frames) so does one up to a tenth smaller: magnified that little it
    // looks the same on the move.
    const int big = std::max(wPx, hPx), have = std::max(svgW_, svgH_);
    // Growing below the density it will rest at (a pop-up zooming in): made
    // once at that size (up to four times the size now), which is also the
    // size it comes to rest at.
    const float rest = restPixelsPerUnit / pixelsPerUnit;
    const bool overshoot = restPixelsPerUnit > 0.0f && rest < 0.999f;
    if ((have >= big || (overshoot && 10 * have >= 9 * big)) && have <= 4 * big) {
      wPx = svgW_;
      hPx = svgH_;
    } else if (rest > 1.01f && have < big) {
      const float up = std::min(rest, 4.0f);
      wPx = wPx ? Px(wPx * up) : 0;
      hPx = Px(hPx * up);
    } else {
      const double up = static_cast<double>(LadderUp(big)) / big;
      wPx = wPx ? Px(static_cast<float>(wPx * up)) : 0;
      hPx = Px(static_cast<float>(hPx * up));
    }
  }
  if (!svgTexture_ || wPx != svgW_ || hPx != svgH_) {
    // A raster that would be magnified more than twice (a picture zooming
    // in from a few pixels: its first raster is a flat blot of its mean
    // colour) never waits: it would show as a blurred rectangle.
    if (SvgPrefetchOnly()) {  // a dry run: made ahead, drawn by the pass run for real
      if (nat.x > 0 && nat.y > 0) PrefetchSvg(spriteName_, wPx, hPx);
      return svgTexture_;
    }
    const bool tooSmall = svgTexture_ && 2 * std::max(svgW_, svgH_) < std::max(wPx, hPx);
    const bool needed = (!svgTexture_ && alpha >= 0.5f) || tooSmall;
    const bool mayWait = g_artMayWait && !needed && nat.x > 0 && nat.y > 0;
    // Waiting: drawn from what it has (nothing, the first time), asked again
    // next pass. A raster the cache holds costs nothing and never waits.
    if (mayWait && g_passSpent >= kWaitingArtSeconds && !SvgRasterCached(spriteName_, wPx, hPx)) return svgTexture_;
    // A first raster the pass must have: made on the workers beside the
    // others of this pass (a scene's first frame asks for dozens), drawn
    // when the pass runs again.
    if (g_deferArt && !mayWait && !svgTexture_ && nat.x > 0 && nat.y > 0 && QueueSvgRaster(spriteName_, wPx, hPx, false))
      return nullptr;
    const SvgRasterTally before = SvgRasters();
    // Art that could not even be sized was reported once already.
    svgTexture_ = nat.x > 0 && nat.y > 0 ? LoadSvgTextureOrPlaceholder(spriteName_, wPx, hPx)
                                         : MakePlaceholderTexture(wPx, hPx);
    svgW_ = wPx;
    svgH_ = hPx;
    if (mayWait) g_passSpent += SvgRasters().seconds - before.seconds;  // what rasterising took, if it did
  }
  return svgTexture_;
}

Rect Image::SpriteUv(const TexturePtr& tex) const {
  if (sprite_ && tex) {
    Rect r = sprite_->GetRect();
    float w = static_cast<float>(tex->Width()), h = static_cast<float>(tex->Height());
    return {r.x / w, r.y / h, r.width / w, r.height / h};
  }
  return {0, 0, 1, 1};
}

void Image::Populate(const UiGeometry& g, std::vector<UiDrawBatch>& out) {
  UiDrawBatch b;
  b.source = gameObject();
  b.texture = TextureFor(g.pixelsPerUnit, g.rect, g.exactPixels, g.restPixelsPerUnit, g.tint.a);
  if (!b.texture && !spriteName_.empty()) return;  // its first raster is waiting its turn
  Rect uv = SpriteUv(b.texture);
  Rect r = g.rect;
  Vec2 nat = NaturalSize();
  if (preserveAspect && imageType != Type::Sliced && nat.x > 0 && nat.y > 0) r = FitAspect(r, nat.x / nat.y);
  drawnRect_ = r;

  switch (imageType) {
    case Type::Simple:
      Quad(g, b, r, uv);
      break;
    case Type::Sliced: {
      if (!b.texture || nat.x <= 0 || nat.y <= 0) { Quad(g, b, r, uv); break; }
      // Borders in sprite units; shrunk together when the rect is too small.
      float l = border.x, bo = border.y, rr = border.width, t = border.height;
      float sx = (l + rr) > r.width && (l + rr) > 0 ? r.width / (l + rr) : 1.0f;
      float sy = (bo + t) > r.height && (bo + t) > 0 ? r.height / (bo + t) : 1.0f;
      float s = std::min(sx, sy);
      float xs[4] = {r.x, r.x + l * s, r.xMax() - rr * s, r.xMax()};
      float ys[4] = {r.y, r.y + bo * s, r.yMax() - t * s, r.yMax()};
      float us[4] = {uv.x, uv.x + uv.width * l / nat.x, uv.xMax() - uv.width * rr / nat.x, uv.xMax()};
      float vs[4] = {uv.y, uv.y + uv.height * bo / nat.y, uv.yMax() - uv.height * t / nat.y, uv.yMax()};
      for (int yi = 0; yi < 3; ++yi)
        for (int xi = 0; xi < 3; ++xi)
          Quad(g, b, {xs[xi], ys[yi], xs[xi + 1] - xs[xi], ys[yi + 1] - ys[yi]},
               {us[xi], vs[yi], us[xi + 1] - us[xi], vs[yi + 1] - vs[yi]});
      break;
    }
    case Type::Filled: {
      float f = Clamp01(fillAmount);
      if (f <= 0.0f) break;
      if (fillMethod == FillMethod::Horizontal || fillMethod == FillMethod::Vertical) {
        Rect q = r;
        if (fillMethod == FillMethod::Horizontal) {
          q.width = r.width * f;
          if (fillOrigin == 1) q.x = r.xMax() - q.width;
        } else {
          q.height = r.height * f;
          if (fillOrigin == 1) q.y = r.yMax() - q.height;
        }
        Vec2 a = MapUv({q.x, q.y}, r, uv), c = MapUv({q.xMax(), q.yMax()}, r, uv);
        Quad(g, b, q, {a.x, a.y, c.x - a.x, c.y - a.y});
        break;
      }
      // Radial: clockwise from the origin side (0 bottom, 1 right, 2 top,
      // 3 left), a fan from the centre to the rect's edge.
      static const float kStart[4] = {-90.0f, 0.0f, 90.0f, 180.0f};
      float start = kStart[((fillOrigin % 4) + 4) % 4];
      Vec2 c = r.center();
      auto edge = [&](float deg) {
        float rad = deg * kDeg2Rad, dx = std::cos(rad), dy = std::sin(rad);
        float hx = r.width * 0.5f, hy = r.height * 0.5f;
        float tx = std::fabs(dx) > 1e-6f ? hx / std::fabs(dx) : 1e30f;
        float ty = std::fabs(dy) > 1e-6f ? hy / std::fabs(dy) : 1e30f;
        float k = std::min(tx, ty);
        return Vec2{c.x + dx * k, c.y + dy * k};
      };
      // The fan's outline is exact: the start and end rays plus every
      // corner the sweep passes.
      float sweep = 360.0f * f;
      std::vector<float> deltas = {0.0f};
      float hx = r.width * 0.5f, hy = r.height * 0.5f;
      for (float cornerDeg : {std::atan2(hy, hx) * kRad2Deg, std::atan2(hy, -hx) * kRad2Deg,
                              std::atan2(-hy, -hx) * kRad2Deg, std::atan2(-hy, hx) * kRad2Deg}) {
        float d = std::fmod(start - cornerDeg + 720.0f, 360.0f);
        if (d > 0.0f && d < sweep) deltas.push_back(d);
      }
      deltas.push_back(sweep);
      std::sort(deltas.begin(), deltas.end());
      Vec2 prev = edge(start);
      for (size_t i = 1; i < deltas.size(); ++i) {
        Vec2 p = edge(start - deltas[i]);
        b.vertices.push_back(V(g, c, MapUv(c, r, uv)));
        b.vertices.push_back(V(g, prev, MapUv(prev, r, uv)));
        b.vertices.push_back(V(g, p, MapUv(p, r, uv)));
        prev = p;
      }
      break;
    }
  }
  if (!b.vertices.empty()) out.push_back(std::move(b));
}

bool Image::SampleAlpha(Vec2 local, float& alpha) const {
  RectTransform* rt = rectTransform();
  if (!rt) return false;
  Rect r = drawnRect_.width > 0 ? drawnRect_ : rt->rect();
  TexturePtr tex = sprite_ ? sprite_->GetTexture() : svgTexture_;
  if (!tex && !spriteName_.empty()) tex = TextureFor(1.0f, rt->rect());
  if (!tex) return false;
  if (!r.Contains(local)) { alpha = 0.0f; return true; }
  Vec2 uv = MapUv(local, r, SpriteUv(tex));
  alpha = tex->GetPixelBilinear(uv.x, uv.y).a;
  return true;
}

bool Image::MaskMapping(float pixelsPerUnit, TexturePtr& texture, Affine2& localToUv) const {
  RectTransform* rt = rectTransform();
  if (!rt) return false;
  texture = sprite_ ? sprite_->GetTexture() : svgTexture_;
  if (!texture && !spriteName_.empty()) texture = TextureFor(pixelsPerUnit, rt->rect());
  if (!texture || !rt) return false;
  Rect r = drawnRect_.width > 0 ? drawnRect_ : rt->rect();
  Rect uv = SpriteUv(texture);
  if (r.width <= 0 || r.height <= 0) return false;
  localToUv = Affine2{};
  localToUv.a = uv.width / r.width;
  localToUv.d = uv.height / r.height;
  localToUv.tx = uv.x - r.x * localToUv.a;
  localToUv.ty = uv.y - r.y * localToUv.d;
  return true;
}

bool Image::IsRaycastLocationValid(Vec2 local) const {
  if (alphaHitTestMinimumThreshold <= 0.0f) return true;
  float a = 1.0f;
  if (!SampleAlpha(local, a)) return true;
  return a >= alphaHitTestMinimumThreshold;
}

// ---------------------------------------------------------------------------
// [SECTION] RawImage

void RawImage::SetTexturePath(const std::string& path) {
  if (path.empty()) { texture_.reset(); return; }
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0) {
    texture_ = LoadPngFile(AssetPath(path));
    if (!texture_) texture_ = MakePlaceholderTexture(64, 64);
  } else {
    texture_ = LoadSvgTextureOrPlaceholder(path, 0, 0);
  }
}

void RawImage::Populate(const UiGeometry& g, std::vector<UiDrawBatch>& out) {
  UiDrawBatch b;
  b.source = gameObject();
  b.texture = texture_;
  Quad(g, b, g.rect, texture_ ? uvRect : Rect{0, 0, 1, 1});
  if (!b.vertices.empty()) out.push_back(std::move(b));
}

}  // namespace eng
