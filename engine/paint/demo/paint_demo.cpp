/*
 * Drives a TouchPaint from scene data and button calls. Start prepares the surface and may paint
 * three sample strokes; the Select methods then change the brush. Colour is assigned directly
 * because TouchPaint compares its settings at later stamps, while size goes through SetBrushSize,
 * which rebuilds the brush.
 */
#include "engine/paint/demo/paint_demo.h"

#include <cmath>

#include "engine/core/class_info.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/paint/touch_paint.h"

namespace eng {

void PaintDemo::Describe(ClassBuilder<PaintDemo>& c) {
  c.Field("paint", &PaintDemo::paint);
  c.Field("palette", &PaintDemo::palette);
  c.Field("sampleStrokes", &PaintDemo::sampleStrokes);
  c.Method("SelectColor", &PaintDemo::SelectColor);
  c.Method("SelectSize", &PaintDemo::SelectSize);
}

void PaintDemo::Start() {
  if (!paint) return;
  paint->InitializeEverything();
  if (!palette.empty()) paint->brushColor = palette[0];
  paint->SetDrawingEnabled(true);
  if (!sampleStrokes) return;
  // A wave across the whole surface (its ends fall outside the mask) in
  // large pointer steps, a loop, and a thin zig-zag.
  const int w = paint->surfaceWidth(), h = paint->surfaceHeight();
  auto stroke = [&](auto point, int samples) {
    paint->BeginStroke(point(0.0f));
    // Dividing by samples makes the last point fall at t = 1. ContinueStroke fills in stamps
    // between these points, so few samples still give a joined line.
    for (int i = 1; i <= samples; ++i) paint->ContinueStroke(point(static_cast<float>(i) / samples));
    paint->EndStroke();
  };
  paint->SetBrushSize(40);
  stroke([&](float t) { return Vec2{t * w, h * (0.62f + 0.12f * std::sin(t * 9.0f))}; }, 12);
  if (palette.size() > 2) paint->brushColor = palette[2];
  stroke([&](float t) { return Vec2{w * (0.5f + 0.22f * std::cos(t * 6.283f)), h * (0.35f + 0.16f * std::sin(t * 6.283f))}; }, 9);
  if (palette.size() > 4) paint->brushColor = palette[4];
  paint->SetBrushSize(14);
  // The integer part of t * 8 picks the level: t = 0.1 gives 0 and height 0.15 h, t = 0.2 gives 1
  // and 0.23 h.
  stroke([&](float t) { return Vec2{w * (0.2f + 0.6f * t), h * (0.18f + (static_cast<int>(t * 8) % 2 ? 0.05f : -0.03f))}; }, 80);
  // Puts back the first colour and the larger size for the user's own strokes.
  if (!palette.empty()) paint->brushColor = palette[0];
  paint->SetBrushSize(40);
  paint->UpdateTexture();
}

void PaintDemo::SelectColor(int index) {
  if (!paint) return;
  // A bad index is logged and leaves the current colour in place.
  if (index < 0 || index >= static_cast<int>(palette.size())) {
    LOG_ERROR("PaintDemo: colour " << index << " is not in the palette of " << palette.size());
    return;
  }
  paint->brushColor = palette[static_cast<size_t>(index)];
}

void PaintDemo::SelectSize(int pixels) {
  if (paint) paint->SetBrushSize(static_cast<float>(pixels));
}

}  // namespace eng
