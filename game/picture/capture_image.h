#pragma once
// CaptureImage: renders a scene's capture copy (the cup or the slush, parts
// named with the prefix SC_) through the capture camera into a picture kept
// by GameData.
// The crop, the kept render target and rasters, and the stickers' move: capture_image.cpp.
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

  // The capture object of the scene woken last; cleared when it is destroyed.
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
  // After WarmUp, while the child decorates: asks the workers ahead for the
  // art the cup's capture will draw (what the cup has now, at the capture's
  // sizes), every kPrefetchFrames frames, so the capture that Next takes
  // finds it made. Nothing is drawn.
  void Update() override;
  static constexpr int kPrefetchFrames = 30;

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
  // Renderer::PrepareCaptureRegion for ScreenshotCup's crop, with the
  // stickers parked on the copy as ScreenshotCup parks them.
  void PrefetchCupArt();
  // Moves the stickers' holder onto the copy's cup for a capture and back
  // (see the top of capture_image.cpp).
  struct StickerParking;
  bool warmed_ = false;
  int framesToPrefetch_ = 0;
  bool ViewSize(int& w, int& h) const;
};
