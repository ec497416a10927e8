#pragma once
// Canvases: the roots of UI trees, and the screen they are shown on.
//
// A screen-space canvas covers the main camera's view (10 world units high,
// centred on the camera). Its size in canvas units follows from the view's
// size in pixels and the scale factor:
//   scaleFactor = 2 ^ lerp(log2(viewW / refW), log2(viewH / refH), match)
//   canvas size = screen size / scaleFactor
// (match 0 keeps the width, 1 the height, 0.5 blends them). The canvas
// object's Transform is set so that one canvas unit is 10 / canvasHeight
// world units: canvas positions and world positions convert through the
// ordinary transforms (the canvas object sits on the camera's centre). A world-space canvas keeps the Transform and size its
// file gives. A camera-space canvas naming a camera that is not the main one
// (a capture camera) is laid out at its reference resolution over that
// camera's view, drawn only when that camera renders, and never hit-tested.
//
// Draw order: root canvases by sortingOrder, then scene order; inside a
// canvas, depth first in sibling order (later siblings on top).
//
// Scene file (on the root UI object, next to its RectTransform):
//   {"type": "Canvas", "renderMode": "screen" | "camera" | "world",
//    "referenceResolution": [1080, 1920], "matchWidthOrHeight": 0.5,
//    "sortingOrder": 0, "camera": "Capture Camera"}   // camera: camera mode only
#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace eng {

class RectTransform;
class Camera;

// [SECTION] Screen. Pixels of the window, origin lower-left, y up (pointer
// positions use the same). With a renderer the window size and the view the
// main camera shows (letterboxed 9:16) come from it; without one (tests,
// tools) the whole SetScreenSize area is the view.
namespace ui {
void SetScreenSize(int widthPx, int heightPx);
Vec2 ScreenSize();
// The part of the screen the main camera shows; screen-space canvases cover it.
Rect ViewRect();
// Dots per inch of the display; the SDL backend reads SDL_GetDisplayDPI and
// falls back to kFallbackDpi when the platform does not say.
constexpr float kFallbackDpi = 160.0f;
void SetScreenDpi(float dpi);
float ScreenDpi();
// The main camera's mapping (orthographic; without a camera 10 units high,
// centred at 0).
Vec2 ScreenToWorld(Vec2 screenPx);
Vec2 WorldToScreen(Vec2 world);
}  // namespace ui

class Canvas : public Component {
 public:
  ENG_COMPONENT(Canvas)
  enum class RenderMode { ScreenSpace, CameraSpace, WorldSpace };

  RenderMode renderMode = RenderMode::ScreenSpace;
  Vec2 referenceResolution{1080.0f, 1920.0f};
  float matchWidthOrHeight = 0.5f;  // 0 width, 1 height
  int sortingOrder = 0;
  Camera* camera = nullptr;  // camera mode: the camera it belongs to (null: the main one)

  // Screen pixels per canvas unit (1 for world-space canvases).
  float scaleFactor() const;
  // The canvas's size in canvas units.
  Vec2 size() const;
  bool isRootCanvas() const;
  // Shown on the main screen (and so hit-tested).
  bool isOnScreen() const;

  void OnEnable() override;
  void OnDisable() override;
  static void Describe(ClassBuilder<Canvas>& c);
  void SetRenderModeName(const std::string& mode);
};

}  // namespace eng
