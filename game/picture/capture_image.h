#pragma once
// CaptureImage: renders a scene's capture copy (the cup or the slush, parts
// named with the prefix SC_) through the capture camera into a picture kept
// by GameData.
//
// Every capture renders `camera2` once, synchronously, as it would fill a
// view W x H (the pixel size of the screen's view), and keeps a crop of it;
// only the crop is drawn, into a render target of the crop's size, and read
// back. For the cup and slush crops that target is kept for the next capture
// of the same crop size, with the renderer's scaled and rotated rasters of
// the copy's pictures (a raster is made again when its picture, size, angle
// or flip changed); both are released when this object is destroyed (its
// scene goes), and the target by a capture of another size or of the whole
// view (whose target is released before returning):
//   ScreenshotCup()           crop of the copy's cup -> GameData::FinishedCupSprite
//                             (a sprite of the whole crop, pivot bottom-left)
//   ScreenshotSlush()         the same crop -> GameData::FinishedSlushSprite (texture),
//                             and with SC_SlushLayer hidden (the toppings alone)
//                             -> GameData::FinishedToppingsSprite
//   CaptureScreenForGallery() the whole view -> _Texture
//
// Crop (pixels from the bottom-left of the view): R = rect of SC_CupImageRect
// in canvas units, s = its local x scale (width and height), ay = its
// anchored y, k = pixels per canvas unit of the capture canvas (H / 1400 for
// the cup, as the cup scene's capture canvas is 1400 units high; H / the
// height of canvas2 for the slush):
//   w = ceil(k R.width s), h = ceil(k R.height s)
//   x = round((W - w) / 2), y = round((H - h) / 2 + k ay)
// Pixel origins are rounded (an odd difference would give a half pixel) and
// the part of the crop outside the render target stays transparent, so tall
// or narrow screens give a picture of the right size, never a refused read.
//
// The stickers exist once, on the visible cup. For a cup capture their
// holder moves under SC_StickersHolderMask with the local rotation and scale
// it has under StickersHolderMask (the copy's parent mirrors the visible one
// in canvas units, so the stickers land on the copy's cup as they sit on the
// visible one, whatever the two canvases' world sizes), and afterwards goes
// back to its parent, sibling slot and exact local transform (and rect).
//
// Instance is the capture object of the scene woken last; it is cleared when
// that object is destroyed, so callers check it for null.
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/render/texture.h"

namespace eng {
class Camera;
class Canvas;
class RectTransform;
}  // namespace eng

class CaptureImage : public eng::Component {
 public:
  ENG_COMPONENT(CaptureImage)

  static CaptureImage* Instance;

  eng::Camera* camera2 = nullptr;
  eng::Canvas* canvas2 = nullptr;
  eng::RectTransform* SC_CupImageRect = nullptr;
  eng::GameObject* StickersHolder = nullptr;
  eng::GameObject* StickersHolderMask = nullptr;
  eng::GameObject* SC_StickersHolderMask = nullptr;
  // Slush scene: the copy's slush, hidden for a second render of the same
  // crop that keeps the toppings alone (none: no toppings picture).
  eng::GameObject* SC_SlushLayer = nullptr;
  eng::TexturePtr _Texture;
  std::string _DirectoryName = "Quelmora";
  std::string _PictureName = "Slush";

  // Pixels per canvas unit of the cup scene's capture canvas: H / this.
  static constexpr float kCupCanvasHeight = 1400.0f;

  void ScreenshotCup();
  void ScreenshotSlush();
  void CaptureScreenForGallery();
  // Makes the copy's art for camera2's view now (rasterised at the capture's
  // density and handed to the renderer), so the first capture is as quick as
  // the next ones; the scene calls it as it opens. Nothing without a
  // renderer or camera2.
  void WarmUp();

  // The crop rule above, for a view W x H (tests use it directly).
  struct Crop {
    int x = 0, y = 0, w = 0, h = 0;
  };
  static Crop CupCrop(int viewW, int viewH, float k, float rectW, float rectH, float scale, float anchoredY);

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  static void Describe(eng::ClassBuilder<CaptureImage>& c);

 private:
  // Renders camera2 at the view's size and returns the crop (nullptr after
  // one error line).
  eng::TexturePtr RenderCrop(bool wholeView, float k);
  bool ViewSize(int& w, int& h) const;
};
