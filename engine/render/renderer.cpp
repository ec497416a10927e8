#include "engine/render/renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/render/demo/render_demo.h"
#include "engine/render/png.h"
#include "engine/render/render_device.h"
#include "engine/render/svg.h"

namespace eng {

// [SECTION] Sorting layers

namespace {
std::vector<std::string>& LayerNames() {
  static std::vector<std::string> names = {"Background", "Default", "Foreground", "UI", "Capture"};
  return names;
}
uint64_t g_layerGeneration = 1;  // bumped when the list changes; renderers re-resolve

Renderer* g_current = nullptr;
std::vector<Camera*>& Cameras() {
  static std::vector<Camera*> cams;  // enabled cameras on active objects, in enable order
  return cams;
}

// CaptureRegion's margin around the block, in pixels (see there).
constexpr int kCaptureMargin = 2;

// One SVG unit is one reference canvas unit: 1920 units are the main
// camera's 10 world units.
constexpr float kSvgUnitsPerWorldUnit = 192.0f;
}  // namespace

void SetSortingLayers(const std::vector<std::string>& names) {
  LayerNames() = names;
  if (LayerNames().empty()) LayerNames().push_back("Default");
  ++g_layerGeneration;
}

int SortingLayerIndex(std::string_view name) {
  auto& names = LayerNames();
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  LOG_WARNING("Sorting layer \"" << name << "\" is not in the list; it draws after \"" << names.back() << "\"");
  names.emplace_back(name);
  return static_cast<int>(names.size() - 1);
}

const std::vector<std::string>& SortingLayers() { return LayerNames(); }

bool RenderView::ShowsLayer(int layer) const { return layer >= 64 || ((layerMask >> layer) & 1u); }

// [SECTION] Camera

void Camera::Describe(ClassBuilder<Camera>& c) {
  c.Field("orthographicSize", &Camera::orthographicSize);
  c.Field("backgroundColor", &Camera::backgroundColor);
  c.Field("clear", &Camera::clear);
  c.Field("isMain", &Camera::isMain);
  c.Field("cullingLayers", &Camera::cullingLayers);
}

void Camera::OnEnable() { Cameras().push_back(this); }
void Camera::OnDisable() { std::erase(Cameras(), this); }

Camera* Camera::Main() {
  for (Camera* c : Cameras())
    if (c->isMain && c->isActiveAndEnabled()) return c;
  return nullptr;
}

Rect Camera::WorldRect(float aspect) const {
  Vec3 p = gameObject() ? transform().position() : Vec3{};
  float h = 2.0f * orthographicSize, w = h * aspect;
  return {p.x - w * 0.5f, p.y - h * 0.5f, w, h};
}

namespace {
// The main output's letterboxed view: the renderer's, or the default window
// when there is no renderer (tests of pure conversions).
Rect MainViewRect() {
  if (Renderer* r = Renderer::Current()) return r->ViewRect();
  return {0, 0, 540, 960};
}
}  // namespace

Vec3 Camera::ScreenToWorldPoint(Vec3 screen) const {
  Rect vp = MainViewRect();
  Rect w = WorldRect(vp.width / vp.height);
  float ppu = vp.height / w.height;
  float camZ = gameObject() ? transform().position().z : 0.0f;
  return {w.x + (screen.x - vp.x) / ppu, w.y + (screen.y - vp.y) / ppu, camZ + screen.z};
}

Vec3 Camera::WorldToScreenPoint(Vec3 world) const {
  Rect vp = MainViewRect();
  Rect w = WorldRect(vp.width / vp.height);
  float ppu = vp.height / w.height;
  float camZ = gameObject() ? transform().position().z : 0.0f;
  return {vp.x + (world.x - w.x) * ppu, vp.y + (world.y - w.y) * ppu, world.z - camZ};
}

// [SECTION] SpriteRenderer

void SpriteRenderer::Describe(ClassBuilder<SpriteRenderer>& c) {
  c.Field("sprite", &SpriteRenderer::spriteName);
  c.Field("height", &SpriteRenderer::height);
  c.Field("pivot", &SpriteRenderer::pivot);
  c.Field("color", &SpriteRenderer::color);
  c.Field("flipX", &SpriteRenderer::flipX);
  c.Field("flipY", &SpriteRenderer::flipY);
  c.Field("sortingLayer", &SpriteRenderer::sortingLayer);
  c.Field("sortingOrder", &SpriteRenderer::sortingOrder);
}

const SpritePtr& SpriteRenderer::ResolveSprite(float pixelsPerUnit) {
  if (spriteName.empty()) return sprite;
  if (resolvedPx_ == -2) return sprite;  // fixed-size art (PNG) or the placeholder
  const bool png = spriteName.size() > 4 && spriteName.compare(spriteName.size() - 4, 4, ".png") == 0;
  if (png) {
    // PNG art keeps its pixels; one pixel is one reference canvas unit
    // unless `height` says otherwise.
    TexturePtr t = LoadPngTexture(spriteName);
    if (!t) t = MakePlaceholderTexture(64, 64);
    const float worldH = height > 0 ? height : t->Height() / kSvgUnitsPerWorldUnit;
    sprite = Sprite::Create(t, {}, pivot, t->Height() / worldH);
    sprite->name = spriteName;
    resolvedPx_ = -2;
    return sprite;
  }
  float worldH = height;
  if (!(worldH > 0) && resolvedPx_ == -1) {
    Vec2 natural;
    if (!SvgNaturalSize(spriteName, natural)) {
      // Reported once, right here; a one-unit magenta square marks the spot.
      sprite = Sprite::Create(MakePlaceholderTexture(64, 64), {}, pivot, 64.0f);
      resolvedPx_ = -2;
      return sprite;
    }
    height = worldH = natural.y / kSvgUnitsPerWorldUnit;
  }
  const int px = std::max(1, static_cast<int>(std::lround(worldH * pixelsPerUnit)));
  if (px != resolvedPx_ || !sprite) {
    sprite = LoadSvgSpriteOrPlaceholder(spriteName, px, px / worldH, pivot);
    resolvedPx_ = px;
  }
  return sprite;
}

void SpriteRenderer::PrefetchSprite(float pixelsPerUnit) const {
  // As ResolveSprite: PNG art and placeholders have no size to ask for, and
  // a sprite without a height has it from its first resolve.
  if (spriteName.empty() || resolvedPx_ == -2 || !(height > 0)) return;
  if (spriteName.size() > 4 && spriteName.compare(spriteName.size() - 4, 4, ".png") == 0) return;
  const int px = std::max(1, static_cast<int>(std::lround(height * pixelsPerUnit)));
  if (px != resolvedPx_) PrefetchSvg(spriteName, 0, px);
}

int SpriteRenderer::LayerIndex() {
  if (layerGeneration_ != g_layerGeneration || layerName_ != sortingLayer) {
    layerIndex_ = SortingLayerIndex(sortingLayer);
    layerName_ = sortingLayer;
    layerGeneration_ = g_layerGeneration;
  }
  return layerIndex_;
}

bool SpriteRenderer::WorldCorners(Vec2 out[4]) {
  if (!sprite) return false;
  Rect b = sprite->LocalBounds();
  float x0 = b.x, x1 = b.xMax(), y0 = b.y, y1 = b.yMax();
  // Flips mirror the picture about the pivot (the object's position): each
  // corner keeps its texture coordinate and moves to the other side. The
  // winding reverses, which SDL does not mind (no culling).
  if (flipX) {
    x0 = -x0;
    x1 = -x1;
  }
  if (flipY) {
    y0 = -y0;
    y1 = -y1;
  }
  Affine2 m = transform().WorldMatrix();
  const Vec2 local[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  for (int i = 0; i < 4; ++i) {
    Vec3 p = m.Apply({local[i].x, local[i].y, 0});
    out[i] = {p.x, p.y};
  }
  return true;
}

void RegisterRenderComponents() {
  RegisterComponent<Camera>();
  RegisterComponent<SpriteRenderer>();
  RegisterRenderDemoComponents();
}

// [SECTION] Renderer

std::unique_ptr<Renderer> Renderer::Create(const RendererOptions& o) {
  int w = std::max(o.width, 1), h = std::max(o.height, 1);
  std::unique_ptr<RenderDevice> device =
      o.headless ? CreateSdlOffscreenDevice(w, h) : CreateSdlWindowDevice(w, h, o.title.c_str(), o.vsync, o.software);
  if (!device) return nullptr;
  return std::unique_ptr<Renderer>(new Renderer(std::move(device), o.headless));
}

Renderer::Renderer(std::unique_ptr<RenderDevice> device, bool headless)
    : device_(std::move(device)), headless_(headless) {
  g_current = this;
}

Renderer::~Renderer() {
  if (engine_ && Engine::Exists() && &Engine::Get() == engine_ && hookId_ >= 0) engine_->RemovePhaseHook(hookId_);
  if (g_current == this) g_current = nullptr;
}

Renderer* Renderer::Current() { return g_current; }

void Renderer::Install(Engine& engine) {
  engine_ = &engine;
  hookId_ = engine.AddPhaseHook(Phase::Render, [this] {
    if (!headless_) RenderFrame();
  });
}

int Renderer::Width() const { return device_->OutputWidth(); }
int Renderer::Height() const { return device_->OutputHeight(); }
void Renderer::Resize(int width, int height) { device_->Resize(width, height); }

namespace {
// Renderer::ViewRect of an output w x h pixels.
Rect ViewRectOf(float w, float h) {
  if (w <= 0 || h <= 0) return {0, 0, 1, 1};
  // Largest 9:16 rectangle that fits, centred; whole pixels so that the
  // picture does not shimmer between sizes.
  float vw = w, vh = std::floor(w / Renderer::kDesignAspect + 0.5f);
  if (vh > h) {
    vh = h;
    vw = std::floor(h * Renderer::kDesignAspect + 0.5f);
  }
  return {std::floor((w - vw) * 0.5f), std::floor((h - vh) * 0.5f), vw, vh};
}
}  // namespace

Rect Renderer::ViewRect() const { return ViewRectOf(static_cast<float>(Width()), static_cast<float>(Height())); }

float Renderer::PixelsPerUnit() const {
  const Camera* cam = Camera::Main();
  float worldH = cam ? 2.0f * cam->orthographicSize : 10.0f;
  return ViewRect().height / worldH;
}

void Renderer::AddDrawSource(DrawSource* source) {
  if (source && std::find(sources_.begin(), sources_.end(), source) == sources_.end()) sources_.push_back(source);
}
void Renderer::RemoveDrawSource(DrawSource* source) { std::erase(sources_, source); }

struct SpriteCollector {
  static int Layer(SpriteRenderer& sr) { return sr.LayerIndex(); }
};

namespace {
void PrefetchSprites(GameObject& obj, float rasterPpu) {
  if (!obj.activeInHierarchy()) return;
  static const ClassInfo* spriteClass = &ClassOf<SpriteRenderer>();
  for (auto& c : obj.components())
    if (&c->classInfo() == spriteClass && c->enabled()) static_cast<SpriteRenderer*>(c.get())->PrefetchSprite(rasterPpu);
  for (auto& child : obj.children()) PrefetchSprites(*child, rasterPpu);
}

void CollectSprites(GameObject& obj, const RenderView& view, float rasterPpu, DrawList& out) {
  if (!obj.activeInHierarchy()) return;
  static const ClassInfo* spriteClass = &ClassOf<SpriteRenderer>();
  for (auto& c : obj.components()) {
    if (&c->classInfo() != spriteClass || !c->enabled()) continue;
    auto* sr = static_cast<SpriteRenderer*>(c.get());
    const SpritePtr& sprite = sr->ResolveSprite(rasterPpu);
    if (!sprite) continue;
    DrawItem item;
    item.layer = SpriteCollector::Layer(*sr);
    if (!view.ShowsLayer(item.layer)) continue;
    item.order = sr->sortingOrder;
    item.texture = sprite->GetTexture().get();
    item.color = sr->color;
    sr->WorldCorners(item.corners);
    const Rect& r = sprite->GetRect();
    const float tw = static_cast<float>(item.texture->Width()), th = static_cast<float>(item.texture->Height());
    const float u0 = r.x / tw, u1 = r.xMax() / tw, v0 = r.y / th, v1 = r.yMax() / th;
    item.uv[0] = {u0, v0};
    item.uv[1] = {u1, v0};
    item.uv[2] = {u1, v1};
    item.uv[3] = {u0, v1};
    out.Add(item);
  }
  for (auto& child : obj.children()) CollectSprites(*child, view, rasterPpu, out);
}
}  // namespace

void Renderer::Collect(const RenderView& view) {
  list_.Clear();
  if (Engine::Exists()) {
    // Art is rasterised for the main output's resolution, also when a
    // capture renders it, so that the two never fight over the cache.
    const float rasterPpu = PixelsPerUnit();
    Engine& e = Engine::Get();
    for (auto& root : e.sceneRoots()) CollectSprites(*root, view, rasterPpu, list_);
    for (auto& root : e.survivorRoots()) CollectSprites(*root, view, rasterPpu, list_);
  }
  for (DrawSource* s : sources_) s->CollectDraws(view, list_);
}

namespace {
// What `camera` shows in a view of that many pixels.
RenderView ViewOf(const Camera& camera, float viewWidth, float viewHeight) {
  RenderView view;
  view.camera = &camera;
  view.worldRect = camera.WorldRect(viewWidth / viewHeight);
  view.pixelsPerUnit = viewHeight / view.worldRect.height;
  if (!camera.cullingLayers.empty()) {
    view.layerMask = 0;
    for (const std::string& name : camera.cullingLayers) {
      int i = SortingLayerIndex(name);
      if (i < 64) view.layerMask |= uint64_t{1} << i;
    }
  }
  return view;
}
}  // namespace

bool Renderer::CoversOpaque(const DrawItem& it, Rect viewport, float targetHeight, Rect worldRect, float ppu,
                            const DeviceRect& clip) {
  if (!it.texture || it.color.a < 1.0f || it.color.r < 1.0f || it.color.g < 1.0f || it.color.b < 1.0f) return false;
  float x[4], y[4];
  for (int k = 0; k < 4; ++k) {
    x[k] = viewport.x + (it.corners[k].x - worldRect.x) * ppu;
    y[k] = targetHeight - (viewport.y + (it.corners[k].y - worldRect.y) * ppu);
  }
  const float x0 = std::min({x[0], x[1], x[2], x[3]}), x1 = std::max({x[0], x[1], x[2], x[3]});
  const float y0 = std::min({y[0], y[1], y[2], y[3]}), y1 = std::max({y[0], y[1], y[2], y[3]});
  // Axis-aligned: every corner sits on the bounding box's corners.
  constexpr float kEps = 1e-3f;
  for (int k = 0; k < 4; ++k) {
    const bool onX = std::fabs(x[k] - x0) < kEps || std::fabs(x[k] - x1) < kEps;
    const bool onY = std::fabs(y[k] - y0) < kEps || std::fabs(y[k] - y1) < kEps;
    if (!onX || !onY) return false;
  }
  if (x0 > clip.x + kEps || y0 > clip.y + kEps || x1 < clip.x + clip.w - kEps || y1 < clip.y + clip.h - kEps)
    return false;
  device_->Prepare(*it.texture);
  return device_->IsOpaque(*it.texture);
}

void Renderer::RenderCamera(const Camera& camera, Rect viewport, float targetHeight) {
  const RenderView view = ViewOf(camera, viewport.width, viewport.height);
  // Screen rectangles have a bottom-left origin; the device's a top-left one.
  // A view may reach past the target (a capture of a block of it): the clip
  // is the part inside.
  const int tw = device_->Width(), th = device_->Height();
  const int cx0 = std::max(0, static_cast<int>(viewport.x)),
            cy0 = std::max(0, static_cast<int>(targetHeight - viewport.yMax()));
  const int cx1 = std::min(tw, static_cast<int>(viewport.xMax())),
            cy1 = std::min(th, static_cast<int>(targetHeight - viewport.y));
  if (cx1 <= cx0 || cy1 <= cy0) return;  // nothing of the view lands on the target
  DeviceRect clip{cx0, cy0, cx1 - cx0, cy1 - cy0};

  Collect(view);
  auto& items = list_.Items();
  sorted_.clear();
  for (const DrawItem& it : items) sorted_.push_back(&it);
  std::sort(sorted_.begin(), sorted_.end(), [](const DrawItem* a, const DrawItem* b) {
    if (a->layer != b->layer) return a->layer < b->layer;
    if (a->order != b->order) return a->order < b->order;
    return a->sequence < b->sequence;
  });

  const float ppu = view.pixelsPerUnit;
  const Rect wr = view.worldRect;
  // The clear is skipped when the first picture drawn is an opaque, untinted,
  // axis-aligned quad over the whole clip (a full-screen background): it
  // overwrites every cleared pixel anyway.
  if (camera.clear && !(!sorted_.empty() && CoversOpaque(*sorted_.front(), viewport, targetHeight, wr, ppu, clip)))
    device_->Fill(camera.backgroundColor, &clip);
  // A view that covers the whole target needs no clip (and SDL's software
  // copies run a little faster without one).
  const bool whole = clip.x == 0 && clip.y == 0 && clip.w == tw && clip.h == th;
  device_->SetClip(whole ? nullptr : &clip);

  // Batches: runs of quads with one texture go out in one device call.
  static thread_local std::vector<DeviceVertex> verts;
  verts.clear();
  Texture* batchTexture = nullptr;
  auto flush = [&] {
    if (verts.empty()) return;
    const int n = static_cast<int>(verts.size() / 4);
    if (useCachedCopies_ && batchTexture) {
      // A capture: quads the device draws from a kept scaled or rotated
      // raster go one by one, the rest in runs, in order.
      int run = 0;
      for (int q = 0; q <= n; ++q) {
        if (q < n && !device_->DrawCachedCopy(*batchTexture, &verts[4 * static_cast<size_t>(q)])) continue;
        if (q > run) device_->DrawQuads(batchTexture, &verts[4 * static_cast<size_t>(run)], q - run);
        run = q + 1;
      }
    } else {
      device_->DrawQuads(batchTexture, verts.data(), n);
    }
    ++stats_.batches;
    verts.clear();
  };
  for (const DrawItem* it : sorted_) {
    // Quads wholly outside the view cost nothing.
    float minX = it->corners[0].x, maxX = minX, minY = it->corners[0].y, maxY = minY;
    for (int k = 1; k < 4; ++k) {
      minX = std::min(minX, it->corners[k].x);
      maxX = std::max(maxX, it->corners[k].x);
      minY = std::min(minY, it->corners[k].y);
      maxY = std::max(maxY, it->corners[k].y);
    }
    if (maxX < wr.x || minX > wr.xMax() || maxY < wr.y || minY > wr.yMax()) continue;
    // Fully transparent quads (faded out, not yet faded in) change no pixel;
    // the software device would still walk every texel of them.
    const uint8_t a = ColorChannelToByte(it->color.a);
    if (a == 0) continue;
    if (it->texture != batchTexture) {
      flush();
      batchTexture = it->texture;
    }
    const uint8_t r = ColorChannelToByte(it->color.r), g = ColorChannelToByte(it->color.g),
                  b = ColorChannelToByte(it->color.b);
    for (int k = 0; k < 4; ++k) {
      DeviceVertex v;
      v.x = viewport.x + (it->corners[k].x - wr.x) * ppu;
      v.y = targetHeight - (viewport.y + (it->corners[k].y - wr.y) * ppu);
      v.r = r;
      v.g = g;
      v.b = b;
      v.a = a;
      v.u = it->uv[k].x;
      v.v = 1.0f - it->uv[k].y;  // our v runs up from the bottom row
      verts.push_back(v);
    }
    ++stats_.items;
  }
  flush();
  device_->SetClip(nullptr);
}

void Renderer::RenderFrame() {
  stats_ = {};
  const Rect vp = ViewRect();
  const float h = static_cast<float>(Height());
  // The letterbox bars; none when the first main camera clears the whole
  // output itself.
  Camera* first = nullptr;
  for (Camera* c : Cameras())
    if (c->isMain && c->isActiveAndEnabled()) {
      first = c;
      break;
    }
  const bool filled = first && first->clear && vp.x <= 0 && vp.y <= 0 && vp.xMax() >= static_cast<float>(Width()) &&
                      vp.yMax() >= h;
  if (!filled) device_->Fill(Color::Black(), nullptr);
  for (Camera* c : std::vector<Camera*>(Cameras()))
    if (c->isMain && c->isActiveAndEnabled()) RenderCamera(*c, vp, h);
  device_->TakeUploadStats(stats_.uploads, stats_.uploadedRows);
  device_->Present();
}

TexturePtr Renderer::Screenshot() {
  const int w = Width(), h = Height();
  if (!device_->PushTarget(w, h)) return nullptr;
  stats_ = {};
  device_->Fill(Color::Black(), nullptr);
  const Rect vp = ViewRect();
  for (Camera* c : std::vector<Camera*>(Cameras()))
    if (c->isMain && c->isActiveAndEnabled()) RenderCamera(*c, vp, static_cast<float>(h));
  auto tex = Texture::Create(w, h);
  bool ok = device_->ReadPixels(*tex);
  device_->PopTarget();
  device_->TakeUploadStats(stats_.uploads, stats_.uploadedRows);
  if (!ok) return nullptr;
  // A screen has no alpha: what it shows is opaque. The target starts opaque
  // black, but the software blender rounds the destination alpha down a
  // little under every translucent layer (0.96 after a few), which would
  // make the saved picture faintly see-through.
  uint8_t* px = tex->MutableTopDownBytes();
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  for (size_t i = 0; i < n; ++i) px[i * 4 + 3] = 255;
  return tex;
}

bool Renderer::SaveScreenshot(const std::string& path) {
  TexturePtr shot = Screenshot();
  if (!shot) {
    LOG_ERROR("Screenshot " << path << ": rendering failed");
    return false;
  }
  return SavePng(*shot, path);
}

bool Renderer::CaptureInto(const Camera* camera, Texture& into) {
  if (!camera) {
    LOG_ERROR("Capture: no camera given");
    return false;
  }
  const int w = into.Width(), h = into.Height();
  if (!device_->PushTarget(w, h)) return false;
  device_->Fill(Color::Clear(), nullptr);
  RenderCamera(*camera, {0, 0, static_cast<float>(w), static_cast<float>(h)}, static_cast<float>(h));
  bool ok = device_->ReadPixels(into);
  device_->PopTarget();  // the target is released here, every time
  return ok;
}

TexturePtr Renderer::CaptureRegion(const Camera* camera, int viewWidth, int viewHeight, int x, int y, int w, int h) {
  if (!camera) {
    LOG_ERROR("Capture: no camera given");
    return nullptr;
  }
  if (viewWidth < 1 || viewHeight < 1 || w < 1 || h < 1) {
    LOG_ERROR("Capture: view " << viewWidth << "x" << viewHeight << " block " << w << "x" << h << " refused");
    return nullptr;
  }
  // A margin around the block keeps the quads that fill it (the cup's
  // layers, a pixel larger than their rounded-up crop at most) from being
  // cut at the target's edge, which would shift how a scaled picture is
  // sampled: the block gets the very pixels the whole view has.
  constexpr int kMargin = kCaptureMargin;
  const int tw = w + 2 * kMargin, th = h + 2 * kMargin;
  // The target is kept for the next capture of the same block size (a
  // capture is often taken again of the same picture), and so are the
  // device's scaled and rotated rasters of what it draws.
  if (!device_->PushTarget(tw, th, true)) return nullptr;
  // The part outside the view stays transparent; a clearing camera that
  // covers the whole target fills it itself.
  const bool covered = camera->clear && x - kMargin >= 0 && y - kMargin >= 0 && x + w + kMargin <= viewWidth &&
                       y + h + kMargin <= viewHeight;
  if (!covered) device_->Fill(Color::Clear(), nullptr);
  // The view's lower-left corner sits at (kMargin - x, kMargin - y) of the
  // target.
  useCachedCopies_ = cachedCopies_;
  RenderCamera(*camera, {static_cast<float>(kMargin - x), static_cast<float>(kMargin - y),
                         static_cast<float>(viewWidth), static_cast<float>(viewHeight)},
               static_cast<float>(th));
  useCachedCopies_ = false;
  auto tex = Texture::Create(w, h);
  bool ok = device_->ReadPixels(kMargin, kMargin, *tex);
  device_->PopTarget();  // kept for the next capture of this size
  // Shown, saved and read, but not written again: once drawn, the
  // renderer's copy is the one (see Texture).
  tex->SetReleasable(true);
  return ok ? tex : nullptr;
}

void Renderer::ReleaseCaptureCaches() { device_->ReleaseCaptureCaches(); }

bool Renderer::KeptCaptureTarget(int& w, int& h) const { return device_->KeptTarget(w, h); }

int64_t Renderer::DeviceTextureBytes() const { return device_->TextureBytes(); }

void Renderer::SetCaptureCopyCache(bool on) {
  cachedCopies_ = on;
  if (!on) device_->ReleaseCaptureCaches();
}

void Renderer::PrepareCapture(const Camera* camera, int viewWidth, int viewHeight) {
  if (!camera || viewWidth < 1 || viewHeight < 1) return;
  Collect(ViewOf(*camera, static_cast<float>(viewWidth), static_cast<float>(viewHeight)));
  Texture* last = nullptr;
  for (const DrawItem& it : list_.Items())
    if (it.texture && it.texture != last) device_->Prepare(*(last = it.texture));
  list_.Clear();
}

void Renderer::PrepareCaptureRegion(const Camera* camera, int viewWidth, int viewHeight, int x, int y, int w, int h) {
  (void)x;
  (void)y;
  if (!camera || viewWidth < 1 || viewHeight < 1 || w < 1 || h < 1) return;
  // The sprites' raster size follows from the output current while they are
  // collected (PixelsPerUnit): in the capture, its target, the block with
  // its margin. Nothing is made current here: laying the canvases out for
  // another output would move the screen's by rounding.
  const RenderView view = ViewOf(*camera, static_cast<float>(viewWidth), static_cast<float>(viewHeight));
  if (Engine::Exists()) {
    const Camera* cam = Camera::Main();
    const float worldH = cam ? 2.0f * cam->orthographicSize : 10.0f;
    const float rasterPpu =
        ViewRectOf(static_cast<float>(w + 2 * kCaptureMargin), static_cast<float>(h + 2 * kCaptureMargin)).height / worldH;
    Engine& e = Engine::Get();
    for (auto& root : e.sceneRoots()) PrefetchSprites(*root, rasterPpu);
    for (auto& root : e.survivorRoots()) PrefetchSprites(*root, rasterPpu);
  }
  SetSvgPrefetchOnly(true);
  for (DrawSource* s : sources_) s->PrefetchDraws(view);
  SetSvgPrefetchOnly(false);
}

TexturePtr Renderer::Capture(const Camera* camera, int width, int height) {
  if (width < 1 || height < 1) {
    LOG_ERROR("Capture: size " << width << "x" << height << " refused");
    return nullptr;
  }
  auto tex = Texture::Create(width, height);
  tex->SetReleasable(true);  // as CaptureRegion's
  return CaptureInto(camera, *tex) ? tex : nullptr;
}

}  // namespace eng
