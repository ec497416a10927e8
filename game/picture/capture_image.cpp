#include "game/picture/capture_image.h"

#include <algorithm>
#include <cmath>

#include "engine/core/class_info.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/render/renderer.h"
#include "engine/render/sprite.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "game/state/game_data.h"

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

CaptureImage* CaptureImage::Instance = nullptr;

void CaptureImage::Describe(eng::ClassBuilder<CaptureImage>& c) {
  c.Field("camera2", &CaptureImage::camera2);
  c.Field("canvas2", &CaptureImage::canvas2);
  c.Field("SC_CupImageRect", &CaptureImage::SC_CupImageRect);
  c.Field("StickersHolder", &CaptureImage::StickersHolder);
  c.Field("StickersHolderMask", &CaptureImage::StickersHolderMask);
  c.Field("SC_StickersHolderMask", &CaptureImage::SC_StickersHolderMask);
  c.Field("SC_SlushLayer", &CaptureImage::SC_SlushLayer);
  c.Field("_DirectoryName", &CaptureImage::_DirectoryName);
  c.Field("_PictureName", &CaptureImage::_PictureName);
  c.Method("ScreenshotCup", &CaptureImage::ScreenshotCup);
  c.Method("ScreenshotSlush", &CaptureImage::ScreenshotSlush);
  c.Method("CaptureScreenForGallery", &CaptureImage::CaptureScreenForGallery);
  c.Method("WarmUp", &CaptureImage::WarmUp);
}

// Set as early as the scene wakes (a Next pressed in the scene's first frame
// still finds it), and again at Start as the scene woken last.
void CaptureImage::Awake() { Instance = this; }
void CaptureImage::Start() { Instance = this; }

void CaptureImage::OnDestroy() {
  if (Instance == this) Instance = nullptr;
  // The kept capture target and rasters are this scene's: a few MB that no
  // other scene's capture would reuse.
  if (eng::Renderer* r = eng::Renderer::Current()) r->ReleaseCaptureCaches();
}

CaptureImage::Crop CaptureImage::CupCrop(int viewW, int viewH, float k, float rectW, float rectH, float scale,
                                         float anchoredY) {
  Crop c;
  c.w = std::max(1, static_cast<int>(std::ceil(k * rectW * scale)));
  c.h = std::max(1, static_cast<int>(std::ceil(k * rectH * scale)));
  c.x = static_cast<int>(std::lround((viewW - c.w) * 0.5));
  c.y = static_cast<int>(std::lround((viewH - c.h) * 0.5 + static_cast<double>(k) * anchoredY));
  return c;
}

bool CaptureImage::ViewSize(int& w, int& h) const {
  eng::Renderer* r = eng::Renderer::Current();
  if (!r) return false;
  eng::Rect v = r->ViewRect();
  w = std::max(1, static_cast<int>(std::lround(v.width)));
  h = std::max(1, static_cast<int>(std::lround(v.height)));
  return true;
}

eng::TexturePtr CaptureImage::RenderCrop(bool wholeView, float k) {
  eng::Renderer* r = eng::Renderer::Current();
  int W = 0, H = 0;
  if (!r || !ViewSize(W, H)) {
    LOG_ERROR("CaptureImage on \"" << gameObject()->Path() << "\": no renderer; nothing captured");
    return nullptr;
  }
  if (!camera2) {
    LOG_ERROR("CaptureImage on \"" << gameObject()->Path() << "\": camera2 is not set; nothing captured");
    return nullptr;
  }
  Crop c{0, 0, W, H};
  if (!wholeView) {
    if (!SC_CupImageRect) {
      LOG_ERROR("CaptureImage on \"" << gameObject()->Path() << "\": SC_CupImageRect is not set; nothing captured");
      return nullptr;
    }
    SC_CupImageRect->LayoutNow();
    eng::Rect rect = SC_CupImageRect->rect();
    float s = SC_CupImageRect->transform().localScale().x;
    c = CupCrop(W, H, k, rect.width, rect.height, s,
                SC_CupImageRect->anchoredPosition.y);
  }
  if (wholeView) return r->Capture(camera2, W, H);  // the render target is released inside
  // Only the crop is drawn and read back; what lies outside the view stays
  // transparent.
  return r->CaptureRegion(camera2, W, H, c.x, c.y, c.w, c.h);
}

// Parks the stickers' holder on the copy, remembering exactly where it was;
// puts it back when it goes.
struct CaptureImage::StickerParking {
  eng::Transform* holder = nullptr;
  eng::Transform* home = nullptr;
  eng::GameObject* backMask = nullptr;  // StickersHolderMask
  bool park = false;
  eng::Vec3 pos, scale;
  float rot = 0.0f;
  int sibling = 0;
  eng::RectTransform* hrt = nullptr;
  struct {
    eng::Vec2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
  } savedRect;

  StickerParking(const CaptureImage& c, bool reportMissing) {
    holder = c.StickersHolder ? &c.StickersHolder->transform() : nullptr;
    home = holder ? holder->parent() : nullptr;
    backMask = c.StickersHolderMask;
    park = holder && c.SC_StickersHolderMask;
    if (reportMissing && holder && !c.SC_StickersHolderMask)
      LOG_ERROR("CaptureImage: SC_StickersHolderMask is not set; stickers stay off the picture");
    if (!park) return;
    pos = holder->localPosition();
    rot = holder->localRotation();
    scale = holder->localScale();
    sibling = holder->GetSiblingIndex();
    hrt = c.StickersHolder->GetComponent<eng::RectTransform>();
    if (hrt) {
      savedRect.anchorMin = hrt->anchorMin;
      savedRect.anchorMax = hrt->anchorMax;
      savedRect.pivot = hrt->pivot;
      savedRect.anchoredPosition = hrt->anchoredPosition;
      savedRect.sizeDelta = hrt->sizeDelta;
    }
    holder->SetParent(&c.SC_StickersHolderMask->transform(), false);
    holder->SetLocalPosition({0, 0, 0});
    if (hrt) {
      hrt->anchoredPosition = {0, 0};
      hrt->DiscardTransformMoves();
    }
  }
  ~StickerParking() {
    if (!park) return;
    // Back to the visible cup. Prefer the parent it had; StickersHolderMask
    // is where it belongs when it had none.
    eng::Transform* back = home ? home : (backMask ? &backMask->transform() : nullptr);
    holder->SetParent(back, false);
    holder->SetSiblingIndex(sibling);
    holder->SetLocalPosition(pos);
    holder->SetLocalRotation(rot);
    holder->SetLocalScale(scale);
    if (hrt) {
      hrt->anchorMin = savedRect.anchorMin;
      hrt->anchorMax = savedRect.anchorMax;
      hrt->pivot = savedRect.pivot;
      hrt->anchoredPosition = savedRect.anchoredPosition;
      hrt->sizeDelta = savedRect.sizeDelta;
      hrt->DiscardTransformMoves();
    }
  }
  StickerParking(const StickerParking&) = delete;
  StickerParking& operator=(const StickerParking&) = delete;
};

void CaptureImage::ScreenshotCup() {
  int W = 0, H = 0;
  if (!ViewSize(W, H)) {
    LOG_ERROR("CaptureImage: no renderer; the cup picture is not made");
    return;
  }
  eng::TexturePtr picture;
  {
    StickerParking parked(*this, true);
    picture = RenderCrop(false, H / kCupCanvasHeight);
  }
  if (!picture) return;
  GameData::FinishedCupSprite =
      eng::Sprite::Create(picture, {0, 0, static_cast<float>(picture->Width()), static_cast<float>(picture->Height())},
                          {0, 0});
}

void CaptureImage::ScreenshotSlush() {
  int W = 0, H = 0;
  if (!ViewSize(W, H)) {
    LOG_ERROR("CaptureImage: no renderer; the slush picture is not made");
    return;
  }
  // Pixels per canvas unit of the capture canvas as the capture camera draws
  // it into a target H pixels high (its own scale factor is that of a canvas
  // laid out at its reference size, which says nothing about pixels).
  float k = H / kCupCanvasHeight;
  if (canvas2 && canvas2->size().y > 0.0f) k = H / canvas2->size().y;
  else if (!canvas2) LOG_ERROR("CaptureImage: canvas2 is not set; taking a capture canvas 1400 units high");
  eng::TexturePtr picture = RenderCrop(false, k);
  if (!picture) return;
  GameData::FinishedSlushSprite = picture;
  // The toppings alone: the child put them over the decorated glass, and
  // the drink shows them there again (the slush itself goes under it).
  GameData::FinishedToppingsSprite = nullptr;
  if (!SC_SlushLayer) return;
  const bool was = SC_SlushLayer->activeSelf();
  SC_SlushLayer->SetActive(false);
  GameData::FinishedToppingsSprite = RenderCrop(false, k);
  SC_SlushLayer->SetActive(was);
}

void CaptureImage::WarmUp() {
  eng::Renderer* r = eng::Renderer::Current();
  int W = 0, H = 0;
  if (!r || !camera2 || !ViewSize(W, H)) return;
  r->PrepareCapture(camera2, W, H);
  warmed_ = true;
  PrefetchCupArt();
}

// The cup's capture draws at its own sizes (the crop's render target sets
// the sprites' pixels per unit, the capture canvas its own, the parked
// stickers' mask is the crop's): art the screen never asks for, 25 ms of
// rasters at 1080x1920 when made as Next is tapped. Asked for ahead (again
// as the child adds stickers and patterns), it is made on the workers.
void CaptureImage::PrefetchCupArt() {
  eng::Renderer* r = eng::Renderer::Current();
  int W = 0, H = 0;
  if (!r || !camera2 || !SC_CupImageRect || !ViewSize(W, H)) return;
  framesToPrefetch_ = kPrefetchFrames;
  SC_CupImageRect->LayoutNow();
  const eng::Rect rect = SC_CupImageRect->rect();
  const Crop c = CupCrop(W, H, H / kCupCanvasHeight, rect.width, rect.height,
                         SC_CupImageRect->transform().localScale().x, SC_CupImageRect->anchoredPosition.y);
  StickerParking parked(*this, false);
  r->PrepareCaptureRegion(camera2, W, H, c.x, c.y, c.w, c.h);
}

void CaptureImage::Update() {
  if (warmed_ && --framesToPrefetch_ <= 0) PrefetchCupArt();
}

void CaptureImage::CaptureScreenForGallery() {
  if (eng::TexturePtr picture = RenderCrop(true, 1.0f)) _Texture = picture;
}
