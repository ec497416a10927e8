#pragma once
// Private to engine/ui: the per-frame element list shared by layout, hit
// testing and drawing.
#include <vector>

#include "engine/core/game_object.h"
#include "engine/ui/draw_list.h"

namespace eng {
class Canvas;
class Graphic;
class Image;
class ScrollRect;
struct IRaycastFilter;

namespace ui::detail {

// Starts a drawing pass (BuildDrawList): the vector art that may wait gets
// a new time budget (graphic.cpp). A pass that makes one picture at once (a
// capture) lets no art wait: what it leaves out would be missing from it.
void BeginRasterPass(bool artMayWait);
// While on, a picture drawn for the first time (at half opacity or more, so
// a raster it must have) whose raster is neither cached nor queued hands it
// to the workers (QueueSvgRaster) and is left out of the pass; the pass is
// then run again, from the same state, once they are made (draw_list.cpp).
void SetArtDeferred(bool on);
// Around the pass run again: every picture starts from the state it had
// when the pass began, and the pass keeps the budget it has spent.
void RepeatRasterPass(bool on);

// One visited object of a canvas tree.
struct Node {
  GameObject* object = nullptr;
  int parent = -1;           // node index
  int clipParent = -1;       // nearest node at or above with a mask (for children: the parent's)
  bool rectMask = false;
  const Image* spriteMask = nullptr;
  Rect rect;                 // local rect
  Affine2 toScreen;          // local -> screen pixels
  Affine2 fromScreen;        // screen pixels -> local
  int filterBegin = 0, filterEnd = 0;  // into Frame::filters
  bool blocksRaycasts = true;
  float alpha = 1.0f;
};

struct Element {
  Graphic* graphic = nullptr;
  int node = -1;
};

// The elements of one root canvas, and whether it is on the main screen
// (hit tests only see those).
struct CanvasRange {
  Canvas* canvas = nullptr;
  int elementBegin = 0, elementEnd = 0;
  bool onScreen = true;
};

struct Frame {
  std::vector<Node> nodes;
  std::vector<Element> elements;  // draw order
  std::vector<const IRaycastFilter*> filters;
  std::vector<CanvasRange> canvases;  // draw order
};

// Lays out every root canvas and rebuilds the frame.
Frame& Rebuild();
Frame& Current();
// The hit test against the current frame, without rebuilding it.
GameObject* RaycastCurrent(Vec2 screenPx);
// The canvas an object is drawn on (its nearest Canvas up), or nullptr.
Canvas* CanvasOf(const GameObject* obj);
// Local -> screen of an object with a rect, from its transforms.
Affine2 ObjectToScreen(const GameObject* obj);
// World -> main-screen pixels, as the main camera shows the world.
Affine2 MainWorldToScreen();

void RegisterCanvas(Canvas* c);
void UnregisterCanvas(Canvas* c);
void RegisterSelectable(Component* s);
void UnregisterSelectable(Component* s);
void RegisterScroll(ScrollRect* s);
void UnregisterScroll(ScrollRect* s);
// Lays out the tree of the canvas an object is on.
void LayoutCanvasOf(GameObject* obj);

}  // namespace ui::detail
}  // namespace eng
