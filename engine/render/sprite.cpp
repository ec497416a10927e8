/*
 * Corrects a requested rect and scale against the texture, then builds the shared sprite from the
 * result.
 */
#include "engine/render/sprite.h"

#include "engine/core/log.h"

namespace eng {

SpritePtr Sprite::Create(TexturePtr texture, Rect rect, Vec2 pivot, float pixelsPerUnit) {
  if (!texture) return nullptr;
  const float w = static_cast<float>(texture->Width()), h = static_cast<float>(texture->Height());
  if (rect.width <= 0 || rect.height <= 0) {
    rect = {0, 0, w, h};
  } else if (rect.x < 0 || rect.y < 0 || rect.xMax() > w || rect.yMax() > h) {
    LOG_ERROR("Sprite rect (" << rect.x << ", " << rect.y << ", " << rect.width << ", " << rect.height
                              << ") is outside its " << w << "x" << h << " texture; clipped");
    float x0 = Clamp(rect.x, 0, w), y0 = Clamp(rect.y, 0, h);
    float x1 = Clamp(rect.xMax(), 0, w), y1 = Clamp(rect.yMax(), 0, h);
    // On a 64-pixel-wide texture, x 50 with width 30 becomes 50 to 64, width 14; x 70 clamps to 64
    // at both ends, so nothing is left and the whole texture is used.
    rect = x1 > x0 && y1 > y0 ? Rect{x0, y0, x1 - x0, y1 - y0} : Rect{0, 0, w, h};
  }
  // Negated so that NaN is caught too; WorldSize() divides by this value.
  if (!(pixelsPerUnit > 0)) {
    LOG_ERROR("Sprite pixelsPerUnit " << pixelsPerUnit << " is not positive; using 100");
    pixelsPerUnit = 100.0f;
  }
  return std::make_shared<Sprite>(std::move(texture), rect, pivot, pixelsPerUnit);
}

// Stores its arguments unchecked; the corrections are made in Create().
Sprite::Sprite(TexturePtr texture, Rect rect, Vec2 pivot, float pixelsPerUnit)
    : texture_(std::move(texture)), rect_(rect), pivot_(pivot), pixelsPerUnit_(pixelsPerUnit) {}

}  // namespace eng
