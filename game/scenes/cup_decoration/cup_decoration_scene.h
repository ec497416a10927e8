#pragma once
// CupDecorationScene: the controller of "CupDecoration", on the main
// camera's object next to Stickers. The child decorates an empty cup with a
// printed pattern, stickers and finger painting, each offered in its own
// pop-up; Next renders the cup to GameData::FinishedCupSprite (through
// CaptureImage) and loads "SelectFlavor".
// How it runs (phases, timings, the scene file): cup_decoration_scene.cpp.
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/routine.h"
#include "engine/render/texture.h"

namespace eng {
class Image;
class RawImage;
class TouchPaint;
}  // namespace eng
class MenuManager;
class Stickers;

class CupDecorationScene : public eng::Component {
 public:
  ENG_COMPONENT(CupDecorationScene)

  static constexpr int kSurfaceSize = 512;       // paint surface pixels, both sides
  static constexpr float kAmpStepSeconds = 0.1f; // every wait of the painting set-up
  static constexpr const char* kColorButtonPath = "AnimationHolder/Body/ContentHolder/ButtonColor";
  static constexpr int kPublisherState = 2;
  static constexpr int kPatternsState = 5;

  // [SECTION] Set in the scene file.
  MenuManager* menuManager = nullptr;
  eng::GameObject* PopUpFingerPainting = nullptr;
  eng::GameObject* PopUpStickers = nullptr;
  eng::GameObject* PopUpPatterns = nullptr;
  std::vector<std::string> PatternSprites;  // SVG names, index = pattern number
  std::vector<eng::Color> paintingColors;   // index = colour number
  std::vector<std::string> CupMaskSprites;  // 0: no painting accepted, 1: a painting accepted
  eng::Image* CupMask = nullptr;
  eng::Image* CupMask2 = nullptr;
  eng::Image* CupPattern = nullptr;
  eng::RawImage* paintedTex = nullptr;
  eng::Image* SC_CupMask = nullptr;
  eng::Image* SC_CupMask2 = nullptr;
  eng::Image* SC_CupPattern = nullptr;
  eng::RawImage* SC_paintedTex = nullptr;
  eng::TouchPaint* paintEngine = nullptr;
  std::string inkBrushName;     // "inkBrush" in the file
  std::string maskTextureName;  // "maskTexture" in the file
  eng::GameObject* ColorButtonBG = nullptr;
  eng::GameObject* PopupAreYouSure = nullptr;

  // [SECTION] Set by the scene.
  eng::TexturePtr paintSurface;
  eng::TexturePtr inkBrush;
  eng::TexturePtr maskTexture;
  bool bAMPInitialised = false;
  bool bFirstInitAmp = false;
  Stickers* stickers = nullptr;

  void Awake() override;
  void Start() override;
  void Update() override;

  void ButtonShowPopUpPatternClicked();
  void ButtonClosePopUpPatternClicked();
  void ButtonSelectPatternClicked(int patern);
  void ButtonShowPopUpStickerClicked();
  void ButtonClosePopUpStickerClicked();
  void ButtonSelectStickerClicked(int stickerInd);
  void ButtonShowPopUpFingerPaintingClicked();
  void ButtonChangeColorClicked(int colorInd);
  void ButtonAcceptFingerPaintingClicked();
  void ButtonClosePopUpFingerPaintingClicked();
  void ButtonReplayClicked();
  void ButtonNextClicked();
  void ButtonHomeClicked();
  void ButtonHomeYesClicked();
  void ButtonHomeNoClicked();

  // Every pixel transparent white (1, 1, 1, 0), applied.
  static void ClearStartImage(const eng::TexturePtr& texture);
  // Transparent white into the painting component's buffer for each pixel
  // of `texture`, then the component's texture is updated. Nothing while
  // the buffer is still empty (before the component's set-up).
  void ClearImage(const eng::TexturePtr& texture);

  eng::Routine WShowAMP();
  eng::Routine LoadNextScene();

  // The running set-up routine, if any (tests).
  bool settingUpPaint() const { return wShowAmp_.IsRunning(); }
  // The colour number chosen last.
  int colorIndex() const { return colorIndex_; }

  static void Describe(eng::ClassBuilder<CupDecorationScene>& c);

 private:
  eng::Routine StartRoutine();
  void StartPaintSetUp();
  void SetBrush(int colorInd, bool additiveOn);
  void MoveColorHighlight(int colorInd);
  void SetMasks(int element, bool captureCopy);
  void SetPatternVisible(eng::Image* image, bool visible);
  void ShowPaintingOnCups(bool captureCopy);
  // Cancel without the pop-up: the painting cleared on both cups, mask 0.
  void DiscardPainting();
  MenuManager* HomeMenuManager() const;
  bool PaintPopUpOpen() const;

  eng::RoutineHandle wShowAmp_;
  int colorIndex_ = 0;
  bool leaving_ = false;
};
