#pragma once
// Drawn UI elements: the Graphic base, Image and RawImage.
//
// Every Graphic fills its RectTransform's rect (in canvas units), tinted by
// `color` times the alpha of the canvas groups above it. raycastTarget
// decides whether the element takes touches (a hit element without handlers
// still stops the touch).
//
// Images name their art by sprite name: assets/sprites/NAME.svg, rasterised
// at the size the element has on screen (sliced images at the picture's own
// size times the canvas scale, so the corners stay sharp). Code may set a
// ready sprite instead (SetSprite).
//
// Scene files:
//   {"type": "Image", "sprite": "ui_panel", "color": "#FFFFFFFF",
//    "raycastTarget": true, "imageType": "simple" | "sliced" | "filled",
//    "border": [left, bottom, right, top],      // sliced, in SVG units
//    "fillMethod": "horizontal" | "vertical" | "radial360",
//    "fillAmount": 1.0, "fillOrigin": 0,       // 0 left/bottom/bottom, 1 right/top
//    "preserveAspect": false}
//   {"type": "RawImage", "texture": "sprites/photo.png", "uvRect": [0, 0, 1, 1]}
#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/render/sprite.h"
#include "engine/render/texture.h"
#include "engine/ui/draw_list.h"

namespace eng {

class RectTransform;

// Where an element sits on screen while it is drawn.
struct UiGeometry {
  Rect rect;             // local rect, canvas units
  Affine2 toScreen;      // local canvas units -> screen pixels
  float pixelsPerUnit;   // screen pixels per local unit (uniform part of toScreen)
  Color tint;            // colour times canvas-group alpha
  // Drawn into a capture view at the view's own density: simple images
  // come at exactly their rect's pixel size (art whose shape differs from
  // the rect is rasterised stretched over it, as drawing would stretch it),
  // so the renderer can copy them 1:1.
  bool exactPixels = false;
  // pixelsPerUnit with every scale between the canvas and the element at 1
  // (the density a pop-up zooming in will rest at); 0 when not known.
  float restPixelsPerUnit = 0.0f;
};

class Graphic : public Component {
 public:
  ENG_COMPONENT(Graphic)
  Color color = Color::White();
  bool raycastTarget = true;
  // Multiplies color when drawn; selectables show their state through it
  // (so `color` keeps what the file or an animation set).
  Color stateTint = Color::White();

  RectTransform* rectTransform() const;
  // Appends this element's triangles. Default: nothing.
  virtual void Populate(const UiGeometry& g, std::vector<UiDrawBatch>& out);
  // Whether a point (local canvas units, inside the rect) counts as a hit.
  virtual bool IsRaycastLocationValid(Vec2 /*local*/) const { return true; }

  void SetColor(Color c) { color = c; }
  void SetAlpha(float a) { color.a = a; }
  void SetRaycastTarget(bool on) { raycastTarget = on; }

  static void Describe(ClassBuilder<Graphic>& c);
};

class Image : public Graphic {
 public:
  ENG_COMPONENT(Image)
  enum class Type { Simple, Sliced, Filled };
  enum class FillMethod { Horizontal, Vertical, Radial360 };

  Type imageType = Type::Simple;
  Rect border{0, 0, 0, 0};  // left, bottom, right, top in sprite units
  FillMethod fillMethod = FillMethod::Horizontal;
  float fillAmount = 1.0f;
  int fillOrigin = 0;
  bool preserveAspect = false;
  // Alpha below which a touch passes through (0: the whole rect takes it).
  float alphaHitTestMinimumThreshold = 0.0f;

  const std::string& spriteName() const { return spriteName_; }
  // Names an SVG sprite; "" clears. Missing art draws as the magenta
  // placeholder (one error line).
  void SetSpriteName(const std::string& name);
  // A ready sprite (1 sprite pixel = 1 canvas unit); overrides the name.
  void SetSprite(SpritePtr sprite);
  void SetFillAmount(float f) { fillAmount = f; }
  const SpritePtr& sprite() const { return sprite_; }
  // The picture's own size in canvas units (0 without art).
  Vec2 NaturalSize() const;
  void SetNativeSize();

  void Populate(const UiGeometry& g, std::vector<UiDrawBatch>& out) override;
  bool IsRaycastLocationValid(Vec2 local) const override;
  // The texture and the uv of a local point (for sprite masks and alpha hit
  // tests), as of the last draw. False without art.
  bool SampleAlpha(Vec2 local, float& alpha) const;

  // For sprite masks: the texture (rasterised at pixelsPerUnit when the mask
  // image itself is not drawn) and the map from local canvas units to its
  // uv. False without art.
  bool MaskMapping(float pixelsPerUnit, TexturePtr& texture, Affine2& localToUv) const;

  static void Describe(ClassBuilder<Image>& c);

 private:
  // `alpha`: the opacity it is drawn at; a raster it can do without for a
  // frame or two (see the .cpp) may then wait, and the result be nullptr.
  TexturePtr TextureFor(float pixelsPerUnit, Rect rect, bool exactPixels = false, float restPixelsPerUnit = 0.0f,
                        float alpha = 1.0f) const;
  Rect SpriteUv(const TexturePtr& tex) const;
  std::string spriteName_;
  SpritePtr sprite_;
  mutable TexturePtr svgTexture_;  // the last rasterisation of spriteName_
  mutable int svgW_ = 0, svgH_ = 0;
  mutable int askedW_ = -1, askedH_ = -1;  // the size asked for at the last draw
  mutable int sameDraws_ = 0;              // draws in a row that asked for it
  // The raster state as the current drawing pass found it: a pass run again
  // (after its queued rasters were made, see BuildDrawList) starts from it,
  // so a picture's draws in a row count the frame once.
  struct RasterState {
    uint64_t pass = 0;
    TexturePtr texture;
    int svgW = 0, svgH = 0, askedW = -1, askedH = -1, sameDraws = 0;
  };
  mutable RasterState passStart_;
  mutable TexturePtr stretched_;   // spriteName_ rasterised stretched to the rect's pixels
  mutable Vec2 natural_;
  mutable bool naturalKnown_ = false;
  Rect drawnRect_;                 // the local rect the last draw covered
};

class RawImage : public Graphic {
 public:
  ENG_COMPONENT(RawImage)
  Rect uvRect{0, 0, 1, 1};

  void SetTexture(TexturePtr t) { texture_ = std::move(t); }
  const TexturePtr& texture() const { return texture_; }
  // A PNG under the assets folder ("sprites/photo.png") or an SVG sprite name.
  void SetTexturePath(const std::string& path);

  void Populate(const UiGeometry& g, std::vector<UiDrawBatch>& out) override;
  static void Describe(ClassBuilder<RawImage>& c);

 private:
  TexturePtr texture_;
};

}  // namespace eng
