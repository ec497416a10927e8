#pragma once
// A sprite: a rectangle of a texture with a pivot, and its size in the world.
//
// `rect` is in texture pixels from the lower-left corner. `pivot` is
// normalized within the rect: (0, 0) lower-left, (0.5, 0.5) centre, (1, 1)
// upper-right; the sprite is drawn so that the pivot sits on its object's
// position. `pixelsPerUnit` converts pixels to world units (the main camera
// shows 10 units from bottom to top).
//
// Sprites are shared objects (SpritePtr) and keep their texture alive.
#include <memory>
#include <string>

#include "engine/core/math.h"
#include "engine/render/texture.h"

namespace eng {

class Sprite;
using SpritePtr = std::shared_ptr<Sprite>;

class Sprite {
 public:
  // The whole texture when `rect` is empty. A rect outside the texture is
  // clipped to it (one error line). nullptr texture gives nullptr.
  static SpritePtr Create(TexturePtr texture, Rect rect = {}, Vec2 pivot = {0.5f, 0.5f}, float pixelsPerUnit = 100.0f);

  const TexturePtr& GetTexture() const { return texture_; }
  const Rect& GetRect() const { return rect_; }
  Vec2 Pivot() const { return pivot_; }
  float PixelsPerUnit() const { return pixelsPerUnit_; }
  // Size in world units: rect size / pixelsPerUnit.
  Vec2 WorldSize() const { return {rect_.width / pixelsPerUnit_, rect_.height / pixelsPerUnit_}; }
  // The sprite's local bounds in world units relative to the pivot.
  Rect LocalBounds() const {
    Vec2 s = WorldSize();
    return {-pivot_.x * s.x, -pivot_.y * s.y, s.x, s.y};
  }

  std::string name;  // for logs and the scene loader; empty is fine

  Sprite(TexturePtr texture, Rect rect, Vec2 pivot, float pixelsPerUnit);

 private:
  TexturePtr texture_;
  Rect rect_;
  Vec2 pivot_;
  float pixelsPerUnit_;
};

}  // namespace eng
