#pragma once
// What the UI hands to the renderer: textured, coloured triangles in screen
// pixels (origin lower-left, y up), in draw order, each batch with the clip
// rectangle and sprite mask that apply to it. The renderer draws them with
// alpha blending; a batch without a texture is a flat colour.
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/texture.h"

namespace eng {

class GameObject;
class Camera;

struct UiVertex {
  Vec2 position;  // screen pixels
  Vec2 uv;        // 0..1, v = 0 at the texture's bottom row
  Color color;    // straight (not premultiplied) alpha
};

// A sprite mask: the mask texture mapped onto the screen by `toMaskUv`
// (screen pixels -> mask uv). Pixels where the mask's alpha is 0 are hidden.
struct UiMask {
  TexturePtr texture;
  Affine2 toMaskUv;
};

struct UiDrawBatch {
  TexturePtr texture;            // null: flat colour
  std::vector<UiVertex> vertices;  // triangles, three vertices each
  bool clipped = false;
  Rect clip;                     // screen pixels, when clipped
  std::vector<UiMask> masks;     // every enclosing sprite mask, outermost first
  const GameObject* source = nullptr;  // the element that made it (debugging, tests)
};

namespace ui {
// Lays out every canvas and collects the batches of all active, visible
// elements in draw order, for what `camera` shows (nullptr: the main
// screen): screen-space canvases and main-camera canvases on the main
// screen, a capture camera's own canvases for it, world-space canvases for
// every camera. Positions are in main-screen pixels either way (the
// renderer's draw source maps them back to world units).
void BuildDrawList(std::vector<UiDrawBatch>& out, const Camera* camera = nullptr);

// The pixel grid of the view a camera renders: pixel (0, 0) is the view's
// lower-left corner, `pixelsPerUnit` view pixels per world unit (the
// renderer's RenderView::worldRect origin and pixelsPerUnit).
struct UiPixelGrid {
  Vec2 worldOrigin;
  float pixelsPerUnit = 1.0f;
};

// The same list for what `camera` shows, with every position in `grid`'s
// pixels instead of the main screen's. A capture camera's own canvases are
// rasterised at the grid's density (not the main screen's), and each of
// their textured rectangles that is within a pixel of its texture's size is
// made exactly that size, corners on whole pixels when it is not rotated:
// the renderer then copies its picture 1:1, with no scaling or filtering
// (the picture is the same to within half a pixel). Screen and world-space
// canvases keep the main screen's raster density, so a picture both views
// show is not rasterised twice.
void BuildDrawList(std::vector<UiDrawBatch>& out, const Camera* camera, const UiPixelGrid& grid);

// A reference software rasteriser for the draw list (tests, headless
// screenshots before the renderer takes over): draws the batches onto the
// target texture, whose pixel (0, 0) is the screen's lower-left pixel.
void RasterizeDrawList(const std::vector<UiDrawBatch>& batches, Texture& target);

// One batch drawn the way RasterizeDrawList draws it, to within a step or
// two per channel, many times faster: spans per row, affine texture and mask
// coordinates, fixed-point bilinear sampling. A textured quad of one
// parallelogram is filled as one shape (the reference fills its shared
// diagonal twice). A colour that varies over a triangle, or one outside
// 0..1, is drawn by the reference. The renderer draws sprite-masked batches
// with it.
void RasterizeBatch(const UiDrawBatch& batch, Texture& target);
}  // namespace ui

}  // namespace eng
