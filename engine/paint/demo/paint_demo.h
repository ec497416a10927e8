#pragma once
// The paint demo scene's behaviour (assets/scenes/paint-demo.json): colour
// and brush-size buttons for a TouchPaint, and an optional sample stroke
// painted at start so a headless screenshot shows strokes, soft brush edges
// and the mask's clipping.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace eng {

class TouchPaint;

class PaintDemo : public Component {
 public:
  ENG_COMPONENT(PaintDemo)
  TouchPaint* paint = nullptr;
  std::vector<Color> palette;
  bool sampleStrokes = false;

  static void Describe(ClassBuilder<PaintDemo>& c);
  void Start() override;
  void SelectColor(int index);
  void SelectSize(int pixels);
};

}  // namespace eng
