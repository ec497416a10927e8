#pragma once
// Behaviours of the render demo scene (assets/scenes/render-demo.json), one
// small sample per render feature: a texture painted row by row, a capture
// camera's picture shown back, and a spinning sprite.
#include <string>

#include "engine/core/component.h"
#include "engine/render/renderer.h"

namespace eng {

// Paints its own fixed-size texture one row per step from the bottom up and
// shows it through the SpriteRenderer on the same object. Each row is a
// block write of one row followed by Apply(), so each upload is one row.
class RowPainter : public Component {
 public:
  ENG_COMPONENT(RowPainter)
  int pixels = 64;              // texture width and height, fixed
  float worldSize = 1.6f;       // shown this many world units wide
  float rowsPerSecond = 24.0f;
  Color from{1.0f, 0.45f, 0.25f, 1};
  Color to{0.25f, 0.55f, 1.0f, 1};

  static void Describe(ClassBuilder<RowPainter>& c);
  void Awake() override;
  void Update() override;
  const TexturePtr& texture() const { return texture_; }
  int nextRow() const { return row_; }

 private:
  void PaintRow();
  TexturePtr texture_;
  int row_ = 0;
  int pass_ = 0;
  float carry_ = 0.0f;
};

// Asks `camera` (a non-main Camera) for a picture every `interval` seconds
// and shows it through the SpriteRenderer on the same object.
class CaptureDisplay : public Component {
 public:
  ENG_COMPONENT(CaptureDisplay)
  GameObject* camera = nullptr;
  int pixels = 128;
  float worldSize = 1.8f;
  float interval = 0.25f;

  static void Describe(ClassBuilder<CaptureDisplay>& c);
  void Awake() override;
  void Update() override;
  int captures() const { return captures_; }

 private:
  void Grab();
  TexturePtr picture_;
  float wait_ = 0.0f;
  int captures_ = 0;
};

// Turns its object at a constant rate (degrees per game second).
class DemoSpin : public Component {
 public:
  ENG_COMPONENT(DemoSpin)
  float degreesPerSecond = 45.0f;
  static void Describe(ClassBuilder<DemoSpin>& c);
  void Update() override;
};

void RegisterRenderDemoComponents();

}  // namespace eng
