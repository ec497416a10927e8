#include "game/scenes/cup_decoration/cup_decoration_scene.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/paint/touch_paint.h"
#include "engine/platform/asset_file.h"
#include "engine/render/png.h"
#include "engine/render/sprite.h"
#include "engine/render/svg.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "game/picture/capture_image.h"
#include "game/scenes/cup_decoration/decoration_transform.h"
#include "game/scenes/cup_decoration/stickers.h"
#include "game/shell/escape_button_manager.h"
#include "game/shell/level_transition.h"
#include "game/shell/menu_manager.h"
#include "game/shell/scene_actions.h"

// Two cups: the visible one and its capture copy (same layers, prefix SC_),
// drawn only by the capture camera. Every handler that changes the visible
// cup's pattern, masks or painting changes the copy in the same call;
// stickers exist once and CaptureImage moves their holder for the capture.
//
// [SECTION] Painting
// The painting lives in the TouchPaint's own texture (512 x 512 surface,
// stamps through the cup's mask texture). paintSurface is only its transparent
// starting picture, shown on both cups until the first accept, cancel or
// reset. The paint layer of the visible cup carries the TouchPaint itself, so
// the strokes appear on the cup while the pop-up is open.
//
// WShowAMP sets the component up in steps 0.1 s apart (about 0.4 s the first
// time; 0.2 s when it is already set up) and then enables drawing, except on
// its run at scene creation. Only one run is alive: opening the paint pop-up
// stops the run before it, and a run enables drawing only while
// "PopUpFingerPainting" is still the open pop-up, so paint never lands
// with the pop-up closed (a quick cancel within 0.2 s used to leave the
// cup paintable with no pop-up).
//
// Accept: both cups show the component's texture with mask sprite 1.
// Cancel and reset: the texture is cleared, both cups show it (now empty)
// with mask sprite 0. Reset also hides the pattern and removes all stickers.
// The back key closing the paint pop-up counts as cancel.
//
// [SECTION] Bad content
// A pattern number without a sprite, or a sprite file that is missing, puts
// the magenta placeholder on both cups after one error line; a colour
// number out of range keeps the colour after one error line.
//
// Scene file (paths from the scene root):
//   {"type": "CupDecorationScene", "menuManager": "Canvas/MenuManager",
//    "PopUpFingerPainting": ".../PopUps/PopUpFingerPainting", "PopUpStickers": ..., "PopUpPatterns": ...,
//    "PatternSprites": ["pattern_stripes", ...], "paintingColors": ["#E83A3AFF", ...],
//    "CupMaskSprites": ["cupdeco_mask", "cupdeco_mask_painted"],
//    "CupMask": "Canvas/Cup/CupMask", "CupMask2": ..., "CupPattern": ..., "paintedTex": ...,
//    "SC_CupMask": "CaptureCanvas/SC_Cup/SC_CupMask", ... ,
//    "paintEngine": "Canvas/Cup/paintedTex", "inkBrush": "paint_brush_round",
//    "maskTexture": "cupdeco_paint_mask", "ColorButtonBG": ".../ContentHolder/ColorButtonBG",
//    "PopupAreYouSure": "Canvas/MenuManager/PopUps/PopUpAreYouSure"}
// inkBrush and maskTexture name fixed-size PNG art (assets/sprites/NAME.png).

namespace {

// The sprite a pattern image gets for `name`: none when the art exists (the
// image loads it by name), else the magenta placeholder, after one line.
eng::SpritePtr PlaceholderUnlessExists(const std::string& name, int patern) {
  if (!name.empty() && eng::AssetFileExists(eng::SpriteDirectory() + "/" + name + ".svg")) return nullptr;
  LOG_ERROR("CupDecorationScene: pattern " << patern << " has no art ("
                                           << (name.empty() ? std::string("no sprite listed") : name + ".svg missing")
                                           << "); showing the placeholder");
  return eng::Sprite::Create(eng::MakePlaceholderTexture(64, 64), {}, {0.5f, 0.5f}, 64.0f);
}

}  // namespace

// [SECTION] Creation and start

void CupDecorationScene::Awake() {
  // One texture serves both cups, and it is cleared before either layer gets it, so neither shows
  // undefined pixels.
  paintSurface = eng::Texture::Create(kSurfaceSize, kSurfaceSize);
  ClearStartImage(paintSurface);
  if (paintedTex) paintedTex->SetTexture(paintSurface);
  if (SC_paintedTex) SC_paintedTex->SetTexture(paintSurface);
  // An empty name leaves the texture null without a load attempt. For the brush that is a valid
  // choice, while a missing mask is reported below.
  if (!inkBrushName.empty()) inkBrush = eng::LoadPngTexture(inkBrushName);   // nullptr: a soft round brush
  if (!maskTextureName.empty()) maskTexture = eng::LoadPngTexture(maskTextureName);
  if (!maskTexture) LOG_ERROR("CupDecorationScene: no paint mask texture; paint is not limited to the cup");
  // The set-up starts here rather than when the pop-up first opens, so the slow first pass is
  // normally over by then. This run leaves drawing off.
  StartPaintSetUp();
  shell::ReportState(kPublisherState);
}

void CupDecorationScene::Start() { StartCoroutine(StartRoutine(), "StartRoutine"); }

// The accept and close handlers turn drawing off themselves, so this branch does not fire after
// them. That is what keeps an accepted painting from being thrown away here.
void CupDecorationScene::Update() {
  // The pop-up can also close without our handlers (the back key closes it
  // through the pop-up manager): drawing never outlives it, and what was
  // painted goes as on cancel, so both cups keep showing the same.
  if (paintEngine && paintEngine->drawEnabled && !PaintPopUpOpen()) {
    // With drawing off the condition is false on the next frame, so one closing discards the
    // painting once.
    paintEngine->SetDrawingEnabled(false);
    DiscardPainting();
  }
}

// Input stays blocked for 0.2 + 1.0 + 1.0 = 2.2 seconds in all, and the transition is told to show
// the scene after 1.2 of them.
eng::Routine CupDecorationScene::StartRoutine() {
  shell::BlockAll(true);
  stickers = GetComponent<Stickers>();
  if (!stickers) LOG_ERROR("CupDecorationScene: no Stickers next to the controller; stickers cannot be placed");
  co_await eng::WaitForSeconds(0.2f);
  if (CaptureImage::Instance) CaptureImage::Instance->WarmUp();  // behind the transition: Next's capture is quick
  co_await eng::WaitForSeconds(1.0f);
  if (LevelTransition* t = LevelTransition::Instance()) t->ShowScene();
  co_await eng::WaitForSeconds(1.0f);
  // Next and the home "yes" button block input for good while the next scene loads. Going on from
  // here would lift that block in the middle of leaving.
  if (leaving_) co_return;
  shell::BlockAll(false);
  shell::ShowTutorial(0);
  // The handler is given as text, so renaming ButtonHomeClicked means changing this string and the
  // one in Describe too. It is added only after the input block ends.
  EscapeButtonManager::AddEscapeButonFunction("ButtonHomeClicked", "");
}

// [SECTION] Painting set-up

void CupDecorationScene::StartPaintSetUp() {
  // One set-up at a time: a second run would set the brush and the mask
  // again under a running stroke and enable drawing on its own schedule.
  if (wShowAmp_) StopCoroutine(wShowAmp_);
  // The handle is kept so that the next call can stop this run, and so that settingUpPaint() can
  // report on it.
  wShowAmp_ = StartCoroutine(WShowAMP(), "WShowAMP");
}

// The menu manager identifies the open pop-up by name, so the comparison uses the object's name.
// Without a pop-up object the answer is false, which keeps drawing off.
bool CupDecorationScene::PaintPopUpOpen() const {
  return PopUpFingerPainting && PopUpFingerPainting->activeInHierarchy() &&
         MenuManager::activeMenu == PopUpFingerPainting->name();
}

// A run can be stopped at any of its waits. If that happens before bAMPInitialised is set, the
// next run repeats the whole first-time branch; after that, it only waits and decides whether
// drawing is on.
eng::Routine CupDecorationScene::WShowAMP() {
  co_await eng::WaitForSeconds(kAmpStepSeconds);
  if (!paintEngine) {
    LOG_ERROR("CupDecorationScene: no paintEngine; finger painting is off");
    co_return;
  }
  if (!bAMPInitialised) {
    // The component's object is activated first, and the calls that configure it follow after a
    // wait.
    paintEngine->gameObject()->SetActive(true);
    paintEngine->SetDrawingTexture(paintSurface);
    co_await eng::WaitForSeconds(kAmpStepSeconds);
    paintEngine->SetUndoEnabled(false);
    paintEngine->SetMultitouchEnabled(false);
    paintEngine->InitializeEverything();
    paintEngine->SetDrawingTexture(paintSurface);
    // Only the first set-up selects colour 0 and moves the frame to it. Later openings skip this
    // branch, so the colour chosen last stays in use.
    SetBrush(0, true);
    MoveColorHighlight(0);
    co_await eng::WaitForSeconds(kAmpStepSeconds);
    paintEngine->lockArea = false;
    paintEngine->additive = false;
    paintEngine->SetMaskTexture(maskTexture);
    paintEngine->SetDrawingMask(maskTexture);
    paintEngine->SetMaskMode(eng::PaintMaskMode::MaskTexture);
    // No wait lies between this flag and the next call, so a stopped run cannot leave the flag set
    // with the area mask not yet created.
    bAMPInitialised = true;
    // The start point is the middle of the surface: 512 / 2 gives pixel (256, 256).
    paintEngine->CreateAreaLockMask(paintSurface->Width() / 2, paintSurface->Height() / 2);
    co_await eng::WaitForSeconds(kAmpStepSeconds);
  } else {
    co_await eng::WaitForSeconds(kAmpStepSeconds);
  }
  // Tells the run from Awake apart from those started by the pop-up. The opening handler sets the
  // flag itself, so its run takes the else branch even if the first run was cut short.
  if (!bFirstInitAmp) {
    bFirstInitAmp = true;  // the run at creation leaves drawing off
  } else {
    // Closed (accepted or cancelled) while this run waited: stay off.
    paintEngine->SetDrawingEnabled(PaintPopUpOpen());
  }
}

void CupDecorationScene::SetBrush(int colorInd, bool additiveOn) {
  if (!paintEngine) return;
  // Valid numbers are 0 to size - 1: with 6 colours, 5 is accepted, while 6 and -1 are refused. A
  // refused number also leaves colorIndex_ alone, so it keeps matching the brush.
  if (colorInd < 0 || colorInd >= static_cast<int>(paintingColors.size())) {
    LOG_ERROR("CupDecorationScene: no paint colour " << colorInd << " (have " << paintingColors.size()
                                                     << "); the brush keeps its colour");
    return;
  }
  colorIndex_ = colorInd;
  paintEngine->SetBitmapBrush(inkBrush, eng::BrushType::Default, additiveOn, false,
                              paintingColors[static_cast<size_t>(colorInd)], true, true, nullptr);
}

// Places the frame ColorButtonBG at the button of the given colour. It does not touch the brush,
// so callers pair it with SetBrush.
void CupDecorationScene::MoveColorHighlight(int colorInd) {
  if (!ColorButtonBG || !PopUpFingerPainting) return;
  // Buttons are numbered from 1 and colours from 0, so colour 2 looks for a path ending in
  // "ButtonColor3".
  const std::string path = std::string(kColorButtonPath) + std::to_string(colorInd + 1);
  eng::Transform* button = PopUpFingerPainting->transform().Find(path);
  if (!button) {
    LOG_ERROR("CupDecorationScene: no colour button \"" << path << "\" in \"" << PopUpFingerPainting->Path() << "\"");
    return;
  }
  eng::Transform& frame = ColorButtonBG->transform();
  auto* frameRect = ColorButtonBG->GetComponent<eng::RectTransform>();
  auto* buttonRect = button->gameObject()->GetComponent<eng::RectTransform>();
  if (frame.parent() == button->parent() && frameRect && buttonRect) {
    // Siblings: the button's own placement, valid even before the pop-up
    // has ever been laid out (its world position is stale until then).
    frameRect->anchorMin = buttonRect->anchorMin;
    frameRect->anchorMax = buttonRect->anchorMax;
    frameRect->anchoredPosition = buttonRect->anchoredPosition;
    frameRect->ApplyLayoutInParent();
    frameRect->DiscardTransformMoves();
  } else {
    frame.SetPosition(button->position());
  }
}

void CupDecorationScene::ClearStartImage(const eng::TexturePtr& texture) {
  if (!texture) return;
  texture->Fill({1, 1, 1, 0});
  texture->Apply();
}

// Erases the component's own pixel buffer. The texture argument only supplies the pixel count; its
// own contents are not changed.
void CupDecorationScene::ClearImage(const eng::TexturePtr& texture) {
  if (!paintEngine || !texture) return;
  std::vector<uint8_t>& px = paintEngine->pixels();
  if (px.empty()) return;
  // The buffer holds four bytes per pixel. A full 512 x 512 surface is 262144 pixels or 1048576
  // bytes; taking the smaller count keeps the loop inside the buffer when the two sizes differ.
  const size_t n = std::min(px.size() / 4, static_cast<size_t>(texture->Width()) * texture->Height());
  for (size_t i = 0; i < n; ++i) {
    px[i * 4 + 0] = 255;
    px[i * 4 + 1] = 255;
    px[i * 4 + 2] = 255;
    px[i * 4 + 3] = 0;
  }
  // The loop changed only the buffer in memory. The flag marks the texture as out of date before
  // the update is asked for.
  paintEngine->textureNeedsUpdate = true;
  paintEngine->UpdateTexture();
}

// [SECTION] Cup layers

void CupDecorationScene::SetMasks(int element, bool captureCopy) {
  // One call changes both mask layers of one cup, so a full change takes two calls, one for each
  // value of captureCopy. A number without a sprite leaves the layers as they were.
  if (element < 0 || element >= static_cast<int>(CupMaskSprites.size())) {
    LOG_ERROR("CupDecorationScene: no cup mask sprite " << element << " (have " << CupMaskSprites.size() << ")");
    return;
  }
  const std::string& s = CupMaskSprites[static_cast<size_t>(element)];
  eng::Image* const layers[2] = {captureCopy ? SC_CupMask : CupMask, captureCopy ? SC_CupMask2 : CupMask2};
  for (eng::Image* i : layers)
    if (i) i->SetSpriteName(s);
}

void CupDecorationScene::SetPatternVisible(eng::Image* image, bool visible) {
  // Hiding sets the alpha to 0 and leaves the object active with its sprite, so showing it again
  // needs only the colour.
  if (image) image->color = {1, 1, 1, visible ? 1.0f : 0.0f};
}

// Moves the cups from the starting picture to the component's texture. The visible cup is always
// switched, the capture copy only on request; without a paint component both keep what they show.
void CupDecorationScene::ShowPaintingOnCups(bool captureCopy) {
  if (!paintEngine) return;
  if (paintedTex) paintedTex->SetTexture(paintEngine->texture());
  if (captureCopy && SC_paintedTex) SC_paintedTex->SetTexture(paintEngine->texture());
}

// [SECTION] Patterns

void CupDecorationScene::ButtonShowPopUpPatternClicked() {
  shell::ReportState(kPatternsState);
  shell::StopTutorial();
  if (menuManager) menuManager->ShowPopUpMenu(PopUpPatterns);
  shell::ButtonClick();
}

void CupDecorationScene::ButtonClosePopUpPatternClicked() {
  if (menuManager) menuManager->ClosePopUpMenu(PopUpPatterns);
  shell::ButtonClick();
}

void CupDecorationScene::ButtonSelectPatternClicked(int patern) {
  // An out-of-range number becomes an empty name instead of an early return, so it takes the same
  // placeholder path as missing art. With 4 patterns, number 4 gives "".
  const std::string name =
      patern >= 0 && patern < static_cast<int>(PatternSprites.size()) ? PatternSprites[static_cast<size_t>(patern)] : "";
  // Made once and shared by both cups, so a bad pattern writes one error line rather than two.
  const eng::SpritePtr placeholder = PlaceholderUnlessExists(name, patern);
  auto show = [&](eng::Image* i) {
    if (!i) return;
    SetPatternVisible(i, true);
    // Passing null also removes a placeholder left by an earlier bad choice, so the named art can
    // show again.
    i->SetSprite(placeholder);  // none: the image draws the named art
    i->SetSpriteName(name);
  };
  show(CupPattern);
  if (menuManager) menuManager->ClosePopUpMenu(PopUpPatterns);
  show(SC_CupPattern);
  shell::ButtonClick();
}

// [SECTION] Stickers

void CupDecorationScene::ButtonShowPopUpStickerClicked() {
  shell::StopTutorial();
  if (menuManager) menuManager->ShowPopUpMenu(PopUpStickers);
  shell::ButtonClick();
}

void CupDecorationScene::ButtonClosePopUpStickerClicked() {
  if (menuManager) menuManager->ClosePopUpMenu(PopUpStickers);
  shell::ButtonClick();
}

void CupDecorationScene::ButtonSelectStickerClicked(int stickerInd) {
  // Closing the pop-up also matters for the new sticker: Decoration::OnBeginDrag refuses to start
  // while a menu is active.
  if (menuManager) menuManager->ClosePopUpMenu(PopUpStickers);
  if (stickers) stickers->CreateSticker(stickerInd);
  shell::ButtonClick();
}

// [SECTION] Finger painting

void CupDecorationScene::ButtonShowPopUpFingerPaintingClicked() {
  shell::StopTutorial();
  // Each opening starts from an empty painting. Once the cups show the component's texture, this
  // also wipes a painting accepted earlier. Before the first set-up the buffer is empty and
  // nothing happens.
  ClearImage(paintSurface);
  if (menuManager) menuManager->ShowPopUpMenu(PopUpFingerPainting);
  // This run enables drawing; even if the run from creation had not yet
  // come to its end, it is replaced and must not leave drawing off.
  bFirstInitAmp = true;
  StartPaintSetUp();
  shell::ButtonClick();
}

void CupDecorationScene::ButtonChangeColorClicked(int colorInd) {
  shell::ButtonClick();
  // The bad number is passed on only for its error line. Returning here keeps the frame on the
  // colour the brush still has.
  if (colorInd < 0 || colorInd >= static_cast<int>(paintingColors.size())) {
    SetBrush(colorInd, false);  // writes the line
    return;
  }
  SetBrush(colorInd, false);
  MoveColorHighlight(colorInd);
}

// Both cups end up with mask 1 and the component's texture. No pixels are copied: the layers refer
// to the texture that was painted on.
void CupDecorationScene::ButtonAcceptFingerPaintingClicked() {
  SetMasks(1, false);
  // Drawing must be off when this handler returns. Otherwise Update would find it on with the
  // pop-up closed and discard the painting just accepted.
  if (paintEngine) paintEngine->SetDrawingEnabled(false);
  ShowPaintingOnCups(false);
  if (menuManager) menuManager->ClosePopUpMenu(PopUpFingerPainting);
  SetMasks(1, true);
  // ShowPaintingOnCups(false) left the capture copy out, so its layer is switched here, after its
  // masks.
  if (paintEngine && SC_paintedTex) SC_paintedTex->SetTexture(paintEngine->texture());
  shell::ButtonClick();
}

void CupDecorationScene::ButtonClosePopUpFingerPaintingClicked() {
  // Turning drawing off here means Update does not discard a second time on the next frame.
  if (paintEngine) paintEngine->SetDrawingEnabled(false);
  if (menuManager) menuManager->ClosePopUpMenu(PopUpFingerPainting);
  shell::ButtonClick();
  DiscardPainting();
}

// Shared by the close button and by Update, so the back key and the button end in the same state.
// An empty buffer means the set-up has not run and there are no strokes to erase.
void CupDecorationScene::DiscardPainting() {
  SetMasks(0, false);
  if (paintEngine && !paintEngine->pixels().empty()) {
    ClearImage(paintSurface);
    ShowPaintingOnCups(true);
    SetMasks(0, true);
  }
}

// [SECTION] Reset and leaving

void CupDecorationScene::ButtonReplayClicked() {
  // Reset works on the layers in place: the paint set-up is not run again, and the chosen colour
  // and its frame stay as they are.
  SetMasks(0, false);
  SetPatternVisible(CupPattern, false);
  if (paintEngine && !paintEngine->pixels().empty()) {
    ClearImage(paintSurface);
    ShowPaintingOnCups(true);
    if (stickers) stickers->DeleteAllStickers();
    SetMasks(0, true);
    SetPatternVisible(SC_CupPattern, false);
  }
  shell::ButtonClick();
}

void CupDecorationScene::ButtonNextClicked() {
  // A second tap would otherwise ask for another capture and start a second load.
  if (leaving_) return;
  leaving_ = true;
  shell::ButtonClick();
  shell::BlockAll(true);
  // The tool is found by its path in the scene, so renaming or moving that object needs a change
  // here. If it is absent, leaving goes on without this step.
  if (eng::GameObject* g = eng::Engine::Get().FindByPath("Canvas/DecorationTransform"))
    if (auto* tool = g->GetComponent<DecorationTransform>()) tool->bMoveDecoratins = false;
  if (paintEngine) paintEngine->SetDrawingEnabled(false);
  // The capture is requested while the cup is still loaded. A missing CaptureImage is reported but
  // does not stop the scene change.
  if (CaptureImage::Instance)
    CaptureImage::Instance->ScreenshotCup();
  else
    LOG_ERROR("CupDecorationScene: no CaptureImage in the scene; the cup picture is not made");
  StartCoroutine(LoadNextScene(), "LoadNextScene");
}

eng::Routine CupDecorationScene::LoadNextScene() {
  // Keeps this scene alive for one more second after the capture was requested.
  co_await eng::WaitForSeconds(1.0f);
  shell::LoadScene("SelectFlavor");
}

// Finds the manager from the dialog's place in the hierarchy, not from the menuManager field. It
// may return null after writing the error line, so callers check it.
MenuManager* CupDecorationScene::HomeMenuManager() const {
  MenuManager* mm = shell::MenuManagerAbove(PopupAreYouSure);
  if (!mm) LOG_ERROR("CupDecorationScene: no MenuManager two levels above PopupAreYouSure");
  return mm;
}

void CupDecorationScene::ButtonHomeClicked() {
  shell::ButtonClick();
  shell::BlockBriefly();
  if (MenuManager* mm = HomeMenuManager()) mm->ShowPopUpMenu(PopupAreYouSure);
}

void CupDecorationScene::ButtonHomeYesClicked() {
  // Also makes a later Next do nothing and stops StartRoutine from lifting the block set below.
  leaving_ = true;
  shell::BlockAll(true);
  shell::ButtonClick();
  shell::LoadScene("HomeScene");
}

void CupDecorationScene::ButtonHomeNoClicked() {
  shell::BlockBriefly();
  shell::ButtonClick();
  if (MenuManager* mm = HomeMenuManager()) mm->ClosePopUpMenu(PopupAreYouSure);
  shell::PushHomeEntryIfEmpty();
}

// The strings are the names scene files and buttons use, so changing one means changing the
// content with it. Members the scene fills in at run time, such as paintSurface, are not listed.
void CupDecorationScene::Describe(eng::ClassBuilder<CupDecorationScene>& c) {
  c.Field("menuManager", &CupDecorationScene::menuManager);
  c.Field("PopUpFingerPainting", &CupDecorationScene::PopUpFingerPainting);
  c.Field("PopUpStickers", &CupDecorationScene::PopUpStickers);
  c.Field("PopUpPatterns", &CupDecorationScene::PopUpPatterns);
  c.Field("PatternSprites", &CupDecorationScene::PatternSprites);
  c.Field("paintingColors", &CupDecorationScene::paintingColors);
  c.Field("CupMaskSprites", &CupDecorationScene::CupMaskSprites);
  c.Field("CupMask", &CupDecorationScene::CupMask);
  c.Field("CupMask2", &CupDecorationScene::CupMask2);
  c.Field("CupPattern", &CupDecorationScene::CupPattern);
  c.Field("paintedTex", &CupDecorationScene::paintedTex);
  c.Field("SC_CupMask", &CupDecorationScene::SC_CupMask);
  c.Field("SC_CupMask2", &CupDecorationScene::SC_CupMask2);
  c.Field("SC_CupPattern", &CupDecorationScene::SC_CupPattern);
  c.Field("SC_paintedTex", &CupDecorationScene::SC_paintedTex);
  c.Field("paintEngine", &CupDecorationScene::paintEngine);
  // The file's "inkBrush" and "maskTexture" hold art names and go into the ...Name strings; Awake
  // loads the textures of the same names from them.
  c.Field("inkBrush", &CupDecorationScene::inkBrushName);
  c.Field("maskTexture", &CupDecorationScene::maskTextureName);
  c.Field("ColorButtonBG", &CupDecorationScene::ColorButtonBG);
  c.Field("PopupAreYouSure", &CupDecorationScene::PopupAreYouSure);
  c.Method("ButtonShowPopUpPatternClicked", &CupDecorationScene::ButtonShowPopUpPatternClicked);
  c.Method("ButtonClosePopUpPatternClicked", &CupDecorationScene::ButtonClosePopUpPatternClicked);
  c.Method("ButtonSelectPatternClicked", &CupDecorationScene::ButtonSelectPatternClicked);
  c.Method("ButtonShowPopUpStickerClicked", &CupDecorationScene::ButtonShowPopUpStickerClicked);
  c.Method("ButtonClosePopUpStickerClicked", &CupDecorationScene::ButtonClosePopUpStickerClicked);
  c.Method("ButtonSelectStickerClicked", &CupDecorationScene::ButtonSelectStickerClicked);
  c.Method("ButtonShowPopUpFingerPaintingClicked", &CupDecorationScene::ButtonShowPopUpFingerPaintingClicked);
  c.Method("ButtonChangeColorClicked", &CupDecorationScene::ButtonChangeColorClicked);
  c.Method("ButtonAcceptFingerPaintingClicked", &CupDecorationScene::ButtonAcceptFingerPaintingClicked);
  c.Method("ButtonClosePopUpFingerPaintingClicked", &CupDecorationScene::ButtonClosePopUpFingerPaintingClicked);
  c.Method("ButtonReplayClicked", &CupDecorationScene::ButtonReplayClicked);
  c.Method("ButtonNextClicked", &CupDecorationScene::ButtonNextClicked);
  c.Method("ButtonHomeClicked", &CupDecorationScene::ButtonHomeClicked);
  c.Method("ButtonHomeYesClicked", &CupDecorationScene::ButtonHomeYesClicked);
  c.Method("ButtonHomeNoClicked", &CupDecorationScene::ButtonHomeNoClicked);
  c.Method("WShowAMP", &CupDecorationScene::WShowAMP);
  c.Method("LoadNextScene", &CupDecorationScene::LoadNextScene);
}
