#pragma once
// The renderer: draws the scene's cameras into a window or, headless, into an
// offscreen surface with the software renderer (the same pixels a software
// window shows). SDL stays behind this header.
//
// [SECTION] Coordinates
// World: the main camera is orthographic, 2 * orthographicSize (default 10)
// world units high, centred on the camera's position, y up. The picture is
// designed for a portrait 9:16 view (540 x 960 by default); the window may
// have any size: the view scales to fit it and is letterboxed (black bars).
// Screen: pixels of the window, (0, 0) at the bottom-left corner, y up, as
// pointer positions are reported to behaviours. The z of a screen point is a
// depth: the distance in world units in front of the camera.
//
// [SECTION] Draw order
// Items are drawn by sorting layer (SetSortingLayers order), then order in
// layer, then scene order (depth-first, parents before children, earlier
// siblings first): later draws on top. Consecutive items with the same
// texture are batched into one geometry call.
//
// [SECTION] Frame
// Install() adds the renderer to the engine's render step (ENGINE.md step
// 12). Rendering headless happens only when asked (a screenshot or capture);
// a window is drawn every frame. A capture camera renders synchronously
// inside Capture(), at any point of a frame.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/render/sprite.h"
#include "engine/render/texture.h"

namespace eng {

class Engine;
class Camera;
class RenderDevice;
struct DeviceRect;

// [SECTION] Sorting layers
// Names in drawing order (first drawn first). The default list is
// {"Background", "Default", "Foreground", "UI", "Capture"}; a name not in the
// list is appended (with one warning) when first used.
void SetSortingLayers(const std::vector<std::string>& names);
int SortingLayerIndex(std::string_view name);
const std::vector<std::string>& SortingLayers();

// [SECTION] Draw lists
// One textured quad in world units. corners run bottom-left, bottom-right,
// top-right, top-left of the picture; uv the matching texture coordinates in
// 0..1 with v = 0 at the texture's bottom row.
struct DrawItem {
  int layer = 0;
  int order = 0;
  uint32_t sequence = 0;  // scene order; filled in by DrawList::Add
  Texture* texture = nullptr;  // nullptr: a solid colour quad
  Vec2 corners[4];
  Vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  Color color = Color::White();  // multiplies the texture; alpha included
};

class DrawList {
 public:
  void Add(DrawItem item) {
    item.sequence = static_cast<uint32_t>(items_.size());
    items_.push_back(item);
  }
  void Clear() { items_.clear(); }
  std::vector<DrawItem>& Items() { return items_; }
  const std::vector<DrawItem>& Items() const { return items_; }

 private:
  std::vector<DrawItem> items_;
};

// What a camera sees, handed to draw sources.
struct RenderView {
  const Camera* camera = nullptr;
  Rect worldRect;            // visible world rectangle
  float pixelsPerUnit = 96;  // output pixels per world unit
  // True when the camera shows that sorting layer.
  bool ShowsLayer(int layer) const;
  uint64_t layerMask = ~uint64_t{0};
};

// Other facilities (UI canvases, particles) add their quads through this.
class DrawSource {
 public:
  virtual ~DrawSource() = default;
  // Called once per camera render, in scene order relative to sprites
  // (sources are collected after the scene's sprite renderers).
  virtual void CollectDraws(const RenderView& view, DrawList& out) = 0;
  // Asks ahead (PrefetchSvg) for the art CollectDraws(view) would rasterise,
  // drawing nothing (Renderer::PrepareCaptureRegion).
  virtual void PrefetchDraws(const RenderView& view) { (void)view; }
};

// [SECTION] Components

// Orthographic camera. The first enabled camera with isMain is the main
// camera; a camera without isMain renders only when Capture() asks it to.
class Camera : public Component {
 public:
  ENG_COMPONENT(Camera)
  float orthographicSize = 5.0f;            // half the visible height, world units
  Color backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};
  bool clear = true;                        // fill with backgroundColor first
  bool isMain = true;
  std::vector<std::string> cullingLayers;   // sorting layers shown; empty: all

  static void Describe(ClassBuilder<Camera>& c);
  static Camera* Main();

  // Screen pixel (bottom-left origin) at depth z in front of the camera to a
  // world point, and back, for this camera as the main output shows it.
  Vec3 ScreenToWorldPoint(Vec3 screen) const;
  Vec3 WorldToScreenPoint(Vec3 world) const;
  // The visible world rectangle for an output of the given aspect
  // (width / height); the main camera uses the letterboxed view's aspect.
  Rect WorldRect(float aspect) const;

  void OnEnable() override;
  void OnDisable() override;
};

// Draws a sprite at its object's transform. Either `sprite` is set by code,
// or `spriteName` names assets/sprites/NAME.svg: it is rasterised at the
// output's resolution (again after a resize) and is `height` world units
// high (0: its natural size, one SVG unit per reference canvas unit, i.e.
// 192 units per world unit). A name ending in ".png" is fixed-size PNG art
// from the same folder (one pixel per canvas unit unless `height` is set).
// A missing or corrupt file logs one line and draws magenta.
class SpriteRenderer : public Component {
 public:
  ENG_COMPONENT(SpriteRenderer)
  SpritePtr sprite;
  std::string spriteName;
  float height = 0.0f;
  Vec2 pivot{0.5f, 0.5f};  // for sprites made from spriteName
  Color color = Color::White();
  bool flipX = false, flipY = false;
  std::string sortingLayer = "Default";
  int sortingOrder = 0;

  static void Describe(ClassBuilder<SpriteRenderer>& c);
  // The sprite to draw at the given output resolution (resolves spriteName).
  const SpritePtr& ResolveSprite(float pixelsPerUnit);
  // Asks ahead (PrefetchSvg) for the raster ResolveSprite(pixelsPerUnit)
  // would make, changing nothing here (SVG art whose size is known only).
  void PrefetchSprite(float pixelsPerUnit) const;
  // World-space corners (bl, br, tr, tl) of the drawn quad; false without sprite.
  bool WorldCorners(Vec2 out[4]);
  void SetSpriteName(std::string name) {
    spriteName = std::move(name);
    resolvedPx_ = -1;
  }

 private:
  int resolvedPx_ = -1;
  // sortingLayer resolved to its index; looked up again only when the name
  // or the layer list changed (per frame: one short string compare).
  int LayerIndex();
  int layerIndex_ = -1;
  uint64_t layerGeneration_ = 0;
  std::string layerName_;
  friend class Renderer;
  friend struct SpriteCollector;
};

// Registers Camera and SpriteRenderer (and the demo behaviours) once.
void RegisterRenderComponents();

// [SECTION] Renderer

struct RendererOptions {
  bool headless = false;
  int width = 540, height = 960;  // window or offscreen size in pixels
  std::string title = "slush";
  bool vsync = true;
  bool software = false;  // software renderer for a window too (same pixels as headless)
};

class Renderer {
 public:
  // Opens the window (or the offscreen surface). nullptr after one error line.
  static std::unique_ptr<Renderer> Create(const RendererOptions& options);
  // The renderer in use, or nullptr.
  static Renderer* Current();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Renders (window: every frame; headless: never unless asked) at the
  // engine's render step.
  void Install(Engine& engine);
  bool headless() const { return headless_; }

  // Output size in pixels (the window's drawable size, or the surface's).
  int Width() const;
  int Height() const;
  // Headless: a new surface size. Window: asks the window to resize.
  void Resize(int width, int height);
  // The letterboxed 9:16 view inside the output, in screen pixels
  // (bottom-left origin).
  Rect ViewRect() const;
  float PixelsPerUnit() const;  // of the main camera's view
  static constexpr float kDesignAspect = 9.0f / 16.0f;

  // Renders every enabled main camera's view now and presents it (window).
  void RenderFrame();
  // Renders the current frame into a texture of the output's size.
  TexturePtr Screenshot();
  // Screenshot + crash-safe PNG save. False after one error line.
  bool SaveScreenshot(const std::string& path);

  // Renders `camera` (main or not) synchronously into a new width x height
  // texture and releases the render target before returning. nullptr (one
  // error line) when the camera is null or the target cannot be made.
  TexturePtr Capture(const Camera* camera, int width, int height);
  // The same into an existing texture of any size (its pixels replaced and
  // applied).
  bool CaptureInto(const Camera* camera, Texture& into);
  // The block (x, y, w, h) (pixels from the bottom-left, any position) of what
  // Capture(camera, viewWidth, viewHeight) would give, as a new w x h
  // texture; the part of the block outside the view is transparent. Only the
  // block is drawn and read back, into a render target of the block's size
  // (plus a 2-pixel margin). That target is kept for the next CaptureRegion
  // of the same block size, and the software device keeps the scaled and
  // rotated rasters of pictures that two captures in a row drew unchanged
  // (see ReleaseCaptureCaches): another block size, a Screenshot or Capture
  // releases the target first; a raster goes when its picture changes or a
  // capture does not draw it. The pixels are those an uncached capture gives.
  TexturePtr CaptureRegion(const Camera* camera, int viewWidth, int viewHeight, int x, int y, int w, int h);
  // Releases the kept capture target and rasters now (a scene that captures
  // calls it as it goes). The next CaptureRegion makes them again.
  void ReleaseCaptureCaches();
  // Tests: with false, CaptureRegion draws every picture through the
  // device's ordinary copy (and the rasters are released). Default true.
  void SetCaptureCopyCache(bool on);
  // The size of the render target kept for the next CaptureRegion (the
  // block plus its margin); false when none is kept.
  bool KeptCaptureTarget(int& w, int& h) const;

  // Everything a capture of `camera` at that view size needs, made now
  // without drawing: the art its sprites and canvases show is rasterised and
  // handed to the device, so a first capture costs what later ones do (a
  // scene calls it while it opens). Nothing for a null camera or a bad size.
  void PrepareCapture(const Camera* camera, int viewWidth, int viewHeight);
  // For CaptureRegion with the same arguments: asks ahead (PrefetchSvg) for
  // the art it will rasterise at its own sizes (its render target sets the
  // sprites' pixels per unit, its camera the canvases'), drawing nothing, so
  // the capture finds it made on the workers.
  void PrepareCaptureRegion(const Camera* camera, int viewWidth, int viewHeight, int x, int y, int w, int h);

  // Extra draws (UI canvases). The source must remove itself before it dies.
  void AddDrawSource(DrawSource* source);
  void RemoveDrawSource(DrawSource* source);

  // Counters of the last render (tests, stats).
  struct Stats {
    int items = 0;       // quads drawn (those outside the view or fully transparent are skipped)
    int batches = 0;     // geometry calls
    int uploads = 0;     // texture uploads (whole or row ranges)
    int uploadedRows = 0;
  };
  const Stats& LastStats() const { return stats_; }
  // Bytes of the device's own texture copies and targets (--stats).
  int64_t DeviceTextureBytes() const;

 private:
  explicit Renderer(std::unique_ptr<RenderDevice> device, bool headless);
  void RenderCamera(const Camera& camera, Rect viewport, float outputHeight);
  // Whether `it`, drawn first, overwrites every pixel of `clip` (see RenderCamera).
  bool CoversOpaque(const DrawItem& it, Rect viewport, float targetHeight, Rect worldRect, float ppu,
                    const DeviceRect& clip);
  void Collect(const RenderView& view);

  std::unique_ptr<RenderDevice> device_;
  bool headless_ = false;
  int hookId_ = -1;
  Engine* engine_ = nullptr;
  std::vector<DrawSource*> sources_;
  DrawList list_;
  std::vector<const DrawItem*> sorted_;
  Stats stats_;
  bool cachedCopies_ = true;      // SetCaptureCopyCache
  bool useCachedCopies_ = false;  // true while CaptureRegion renders
};

}  // namespace eng
