#pragma once
// Vector art: assets/sprites/NAME.svg rasterised at a pixel size, so every
// screen gets sharp pictures. Results are cached by (name, width, height);
// asking again for the same size returns the same texture, a new size (after
// a window resize) rasterises again.
//
// Bad input: a missing or corrupt file gives one error line naming it per
// (name, size). Callers that load by name get nullptr and decide; art that a
// scene file names uses the ...OrPlaceholder forms and draws magenta.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/math.h"
#include "engine/render/sprite.h"
#include "engine/render/texture.h"

namespace eng {

// Folder the SVG files are read from, default AssetPath("sprites")
// (engine/content: ./assets, else next to the executable, else the source tree).
void SetSpriteDirectory(std::string dir);
const std::string& SpriteDirectory();

// Size in SVG user units (the root's width/height, else its viewBox). False
// with one error line when the file is missing or has no usable size.
bool SvgNaturalSize(std::string_view name, Vec2& size);

// NAME.svg rasterised to widthPx x heightPx. One of them may be 0: it follows
// from the other by the picture's aspect. With both given the picture is
// scaled uniformly to fit inside them and the texture takes the fitted size.
// Both 0: the natural size. nullptr when missing or corrupt.
TexturePtr LoadSvgTexture(std::string_view name, int widthPx, int heightPx);
// NAME.svg rasterised to exactly widthPx x heightPx (both > 0), its picture
// stretched to fill them whatever its own shape, as a simple UI image
// stretches its art over its rect: a picture drawn at that size needs no
// scaling. Cached apart from the fitted forms. nullptr when missing or
// corrupt (or a size is not positive).
TexturePtr LoadSvgTextureStretched(std::string_view name, int widthPx, int heightPx);
// Whether LoadSvgTexture(name, widthPx, heightPx) would be answered from the
// cache (made before, or known to fail) or from a raster being made ahead
// (waiting for it if needed), without rasterising here.
bool SvgRasterCached(std::string_view name, int widthPx, int heightPx);

// Never nullptr: a magenta texture of the asked size (square when one side is
// 0) stands in for a missing or corrupt file.
TexturePtr LoadSvgTextureOrPlaceholder(std::string_view name, int widthPx, int heightPx);

// A sprite of the whole rasterised picture, heightPx high, whose world height
// is heightPx / pixelsPerUnit. nullptr when missing or corrupt.
SpritePtr LoadSvgSprite(std::string_view name, int heightPx, float pixelsPerUnit, Vec2 pivot = {0.5f, 0.5f});
SpritePtr LoadSvgSpriteOrPlaceholder(std::string_view name, int heightPx, float pixelsPerUnit,
                                     Vec2 pivot = {0.5f, 0.5f});

// A solid magenta texture: the visible stand-in for missing art.
TexturePtr MakePlaceholderTexture(int widthPx, int heightPx);
constexpr Color kPlaceholderColor{1.0f, 0.0f, 1.0f, 1.0f};

// Cache control: entries (failures included) held only by the cache are
// dropped by TrimSvgCache (e.g. after a scene load), except the most
// recently asked for rasters that fit in keepBytes (texels x 4 bytes);
// ClearSvgCache drops all.
void TrimSvgCache(size_t keepBytes = 0);
void ClearSvgCache();
size_t SvgCacheSize();

// [SECTION] Rasterising ahead, on worker threads (where the build has none,
// the web build's, on the main thread a raster a frame: StepSvgPrefetch).
// Rasterising makes CPU pixels only; the texture is made on the main thread
// from the same pixels a synchronous raster gives, and a raster asked for
// before it is ready is waited for (or taken back and made at once), so
// doing the work early changes when it happens, never what is drawn.
//
// Rasters are kept per scene. Every request is recorded as the active
// scene's. SvgSceneLoaded(scene), once the new scene has woken and taken
// what it shares, makes it the active scene and drops what only the cache
// holds, except what that scene asked for on its last visit and what its
// first drawing pass asks for (a scene passed through on the way to the one
// being prefetched for drops nothing). PrefetchSvgForScene(scene) starts
// rasterising what `scene` asked for on its last visit, and the world
// sprites its file places (at the current view's size); a scene not seen
// yet has its other pictures made in parallel in its first frame
// (QueueSvgRaster).
void SvgSceneLoaded(const std::string& scene);
void PrefetchSvgForScene(const std::string& scene);
// True when rasters can be made off the main thread (SLUSH_SVG_THREADS=0
// turns the workers off; the web build has none).
bool SvgRastersAhead();
// For a drawing pass that asks for many rasters at once (a scene's first
// frame): hands (name, size) to the workers and returns true, or false when
// it is cached already (ask with LoadSvgTexture...). WaitForQueuedSvgRasters
// then takes every raster queued so (making the small ones on this thread
// while the workers make the large ones) into the cache, so the pass run
// again finds them all; false when none was queued.
bool QueueSvgRaster(std::string_view name, int widthPx, int heightPx, bool stretched);
bool WaitForQueuedSvgRasters();
// After each drawing pass of the main screen: applies SvgSceneLoaded's trim
// once the new scene's first pass has asked for what it shares with the
// scene before; without workers, also makes one queued prefetch raster.
void SvgDrawingPassEnded();

// Art a scene will draw later (a pop-up's, a capture's), asked for by the
// code that knows: NAME.svg at this size (the key LoadSvgTexture, or with
// `stretched` LoadSvgTextureStretched, will be called with) is made on the
// workers, or a raster a frame in a build without them, and kept by the
// trims until the next scene is loaded, so the later request finds it made.
// A size never asked for costs worker time and memory until then, nothing
// on screen. Nothing when it is cached or on its way already.
void PrefetchSvg(std::string_view name, int widthPx, int heightPx, bool stretched = false);
// A dry run of a drawing pass (Renderer::PrepareCaptureRegion): while on,
// a UI pass hands the first rasters it queued (QueueSvgRaster) to the
// workers as prefetches instead of waiting for them (WaitForQueuedSvgRasters
// takes none and returns false), and a picture asked for at a new size is
// prefetched instead of rasterised (the UI asks SvgPrefetchOnly and keeps
// what it has). Off again, the pass run for real finds the art made.
void SetSvgPrefetchOnly(bool on);
bool SvgPrefetchOnly();

// Rasters made on the main thread when asked for so far and the wall time
// they took (diagnostics: the slow-frame report names a frame's share; the
// UI's budget for art that may wait counts `seconds`). `ahead`: rasters
// queued ahead (QueueSvgRaster, PrefetchSvgForScene) and collected, and the
// main thread's time collecting them (turning the pixels into a texture,
// taking back one no worker had started, waiting for one being made), of
// which `waitSeconds` waiting. Apart, so that how far the workers had got
// never changes what the budget lets wait: only when work happens.
struct SvgRasterTally {
  uint64_t count = 0;
  double seconds = 0.0;
  uint64_t ahead = 0;
  double aheadSeconds = 0.0;
  double waitSeconds = 0.0;
};
SvgRasterTally SvgRasters();

}  // namespace eng
