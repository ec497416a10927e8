#include "game/scenes/slush/drink_slush_scene.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/animation.h"
#include "engine/anim/particles.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/platform/asset_file.h"
#include "engine/render/sprite.h"
#include "engine/render/svg.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "game/picture/capture_image.h"
#include "game/picture/dialog_save_picture_manager.h"
#include "game/picture/picture_gallery.h"
#include "game/shell/escape_button_manager.h"
#include "game/shell/level_transition.h"
#include "game/shell/menu_manager.h"
#include "game/shell/scene_actions.h"
#include "game/shell/sound_manager.h"
#include "game/state/game_data.h"
#include "game/state/play_through_save.h"

// The toppings lie over the glass, as the child put them: `ToppingsImage`
// (over the cup picture) shows GameData::FinishedToppingsSprite where the
// slush is, and moves with it; as the drink goes down they sink into it,
// fading out over the first kToppingsSinkIn of the slush's height, so that
// from there on only their copies in the slush picture, under the glass,
// are seen. Without a toppings picture the image is off.
//
// Units: the slush moves in canvas units (anchored y of `SlushImage`); it
// sinks by kSinkRate x its height per second of drinking and is gone at
// -height (about 6.7 s from a start at 0). The capture copy's slush
// (`rtSCSlush`) is put where the visible one is after every move and replay.
//
// Invariants:
// - Drinking reads raw input: a press counts only while bEnableDrink and no
//   pop-up is open, and only when the press point hits a 2D collider (the
//   drink); after that the finger may slide anywhere until it lifts.
// - The straw index is used only when it is 0..4 and names a sprite of
//   `strawSprites`; anything else shows the first straw (one error line).
//   A straw sprite whose art is missing falls back to `strawFallback`.
// - The scene's images hold their own shared references to the pictures,
//   so the reset at "next" (which drops GameData's) never leaves them blank.
// - An emptied drink clears bDrink, so a replay waits for a new press.
// - The slurp plays only while drinking: whatever stops the drink (the
//   finger lifting, the end, a pop-up opening over it, drinking switched
//   off, the app losing focus) stops the sound with it, and the drink then
//   waits for a new press (a release under a pop-up goes unseen).
//
// Scene file:
//   {"type": "DrinkSlushScene", "CupImage": "Canvas/Drink/CupImage",
//    "SlushImage": "Canvas/Drink/SlushMask/SlushImage", "StrawCup": "Canvas/Drink/StrawCup",
//    "strawSprites": ["straw_striped", ...],        // in the order Straw1..Straw5
//    "ToppingsImage": "Canvas/Drink/ToppingsImage",   // over CupImage
//    "SCCupImage": "CaptureCanvas/SC_Drink/SC_CupImage", ..., "SCToppingsImage": ...,
//    "PopUpReply": "Canvas/PopUps/PopUpReplay",
//    "PopupAreYouSure": "Canvas/PopUps/PopUpAreYouSure",
//    "psLevelCompleted": "Canvas/Confetti", "bubbles": "Canvas/Drink/StrawCup/Bubbles",
//    "drink": "Canvas/Drink", "strawFallback": "drink_straw", "slushFallback": "drink_slush",
//    "mascot": "Canvas/Mascot/Body"}

namespace {

constexpr int kScreenState = 8;
constexpr float kBubbleRise = 0.9f;   // bubble trips per second
constexpr float kBubbleBottom = 0.35f;  // along the straw's height, 0 bottom .. 1 top
constexpr float kBubbleTop = 0.9f;
constexpr float kHopSeconds = 0.8f;

bool SpriteArtExists(const std::string& name) {
  return !name.empty() && eng::AssetFileExists(eng::SpriteDirectory() + "/" + name + ".svg");
}

}  // namespace

// [SECTION] Setting up

int DrinkSlushScene::CheckedStrawIndex(int index) {
  // A stored index out of range must not stop the scene, so it is logged and replaced by the first
  // straw.
  if (index >= 0 && index < kStrawCount) return index;
  LOG_ERROR("DrinkSlushScene: strawImgIndex " << index << " is not 0.." << kStrawCount - 1
                                              << "; showing the first straw");
  return 0;
}

void DrinkSlushScene::Awake() {
  shell::ReportState(kScreenState);
}

void DrinkSlushScene::Start() { StartCoroutine(StartRoutine(), "StartRoutine"); }

// Expects an index that is not negative, which CheckedStrawIndex ensures; just the upper end is
// tested here. An index past the end of the list leaves the name empty and so leads to the
// fallback art.
std::string DrinkSlushScene::StrawSprite(int index) const {
  std::string name;
  if (index < static_cast<int>(strawSprites.size())) name = strawSprites[static_cast<size_t>(index)];
  if (SpriteArtExists(name)) return name;
  LOG_ERROR("DrinkSlushScene: no straw art \"" << name << "\" for straw " << index + 1 << "; showing \""
                                               << strawFallback << "\"");
  return strawFallback;
}

eng::TexturePtr DrinkSlushScene::SlushTexture() const {
  if (GameData::FinishedSlushSprite) return GameData::FinishedSlushSprite;
  // Without a decorated slush (the decoration was skipped) the cup's own fill
  // is the next best picture of what the child poured, then the stock art.
  if (GameData::SlushImage) return GameData::SlushImage;
  // The stock art is rendered at the size of the slush on screen, which is why SetUpPictures sets
  // rtSlush before it calls this. The lower limit of 1 keeps a collapsed layout from asking for a
  // texture without pixels.
  const eng::Vec2 size = rtSlush ? rtSlush->size() : eng::Vec2{480, 700};
  return eng::LoadSvgTextureOrPlaceholder(slushFallback, std::max(1, static_cast<int>(size.x)),
                                          std::max(1, static_cast<int>(size.y)));
}

void DrinkSlushScene::SetUpPictures() {
  rtSlush = SlushImage ? SlushImage->GetComponent<eng::RectTransform>() : nullptr;
  if (rtSlush) {
    rtSlush->LayoutNow();
    rtSlushPos = rtSlush->anchoredPosition;
    slushSizeY = rtSlush->size().y;
  } else {
    LOG_ERROR("DrinkSlushScene on \"" << gameObject()->Path() << "\": no SlushImage; nothing can be drunk");
  }
  const eng::TexturePtr slush = SlushTexture();
  const int strawIndex = CheckedStrawIndex(GameData::strawImgIndex);
  const std::string straw = StrawSprite(strawIndex);
  // A stored straw placement exists once the decoration has put a straw in
  // the cup. Still at its start value (or empty), no straw was placed (the
  // decoration was skipped): the scene file's own place is kept.
  const bool placed = GameData::strawImgSize.x > 0.0f && GameData::strawImgSize.y > 0.0f &&
                      !(GameData::strawImgSize == kUnplacedStrawSize && GameData::strawImgPos == eng::Vec3{});

  auto setUp = [&](eng::Image* cup, eng::RawImage* slushImg, eng::Image* strawImg, eng::RawImage* toppings) {
    if (cup && GameData::FinishedCupSprite) cup->SetSprite(GameData::FinishedCupSprite);
    if (toppings) {
      toppings->SetTexture(GameData::FinishedToppingsSprite);
      toppings->SetColor(eng::Color::White());
      toppings->SetEnabled(GameData::FinishedToppingsSprite != nullptr);
    }
    if (slushImg) {
      slushImg->SetTexture(slush);
      slushImg->SetColor(eng::Color::White());
    }
    if (strawImg) {
      strawImg->SetSpriteName(straw);
      if (auto* rt = strawImg->GetComponent<eng::RectTransform>(); rt && placed) {
        rt->sizeDelta = GameData::strawImgSize;
        // strawImgPos is a local position (where the pivot sits in the
        // parent); the anchored position is that less the anchor's point.
        rt->DiscardTransformMoves();
        rt->LayoutNow();
        const eng::Vec3 lp = strawImg->transform().localPosition();
        rt->anchoredPosition += eng::Vec2{GameData::strawImgPos.x - lp.x, GameData::strawImgPos.y - lp.y};
        rt->DiscardTransformMoves();
        rt->LayoutNow();
      }
    }
  };
  rtStrawCup = StrawCup ? StrawCup->GetComponent<eng::RectTransform>() : nullptr;
  setUp(CupImage, SlushImage, StrawCup, ToppingsImage);
  setUp(SCCupImage, SCSlushImage, SCStrawCup, SCToppingsImage);
  rtSCSlush = SCSlushImage ? SCSlushImage->GetComponent<eng::RectTransform>() : nullptr;
  if (drink) drinkScale_ = drink->transform().localScale();
  // Bubbles of the flavour poured (lightened, as froth is), pink without one.
  if (bubbles) {
    const eng::Color base = GameData::selectedFlavor >= 1 ? GameData::selectedFlavorColor : eng::Color{1.0f, 0.45f, 0.62f, 1.0f};
    const eng::Color froth{0.5f + 0.5f * base.r, 0.5f + 0.5f * base.g, 0.5f + 0.5f * base.b, 1.0f};
    for (const auto& b : bubbles->children())
      if (auto* img = b->GetComponent<eng::Image>()) img->SetColor(froth);
  }
}

eng::Routine DrinkSlushScene::StartRoutine() {
  shell::BlockAll(true);
  // Done before the transition shows the scene, so that the drink appears already dressed.
  SetUpPictures();
  if (bubbles) bubbles->SetActive(false);
  if (LevelTransition* t = LevelTransition::Instance()) t->ShowScene();
  co_await eng::WaitForSeconds(kStartDelay);
  // If an exit has begun during the delay, lifting the block would let the player act in a scene
  // that is closing.
  if (leaving_) co_return;
  shell::BlockAll(false);
  // Update uses rtSlush without a check while drinking, so drinking must stay off when there is no
  // slush.
  bEnableDrink = rtSlush != nullptr;
  shell::ShowTutorial(0);
  EscapeButtonManager::AddEscapeButonFunction("ButtonHomeClicked", "");
  if (SoundManager* s = SoundManager::Instance()) s->AddToStopOnExit(s->DrinkSlush);
}

// [SECTION] Drinking

void DrinkSlushScene::SetSlushY(float y) {
  if (rtSlush) {
    rtSlush->anchoredPosition.y = y;
    rtSlush->DiscardTransformMoves();
  }
  if (rtSCSlush && rtSlush) {
    rtSCSlush->anchoredPosition = rtSlush->anchoredPosition;
    rtSCSlush->DiscardTransformMoves();
  }
  PlaceToppings(ToppingsImage, rtSlush);
  PlaceToppings(SCToppingsImage, rtSCSlush);
}

void DrinkSlushScene::PlaceToppings(eng::RawImage* img, const eng::RectTransform* slush) {
  if (!img || !slush) return;
  if (auto* rt = img->GetComponent<eng::RectTransform>()) {
    rt->anchoredPosition = slush->anchoredPosition;
    rt->DiscardTransformMoves();
  }
  const float sunk = slushSizeY > 0.0f ? (rtSlushPos.y - slush->anchoredPosition.y) / slushSizeY : 0.0f;
  img->SetAlpha(std::clamp(1.0f - sunk / kToppingsSinkIn, 0.0f, 1.0f));
}

void DrinkSlushScene::Update() {
  const float dt = eng::Time().deltaTime;
  UpdateHop(dt);
  if (!bEnableDrink || !MenuManager::activeMenu.empty()) {
    StopDrinking();  // a pop-up over the drink ends it, slurp and all
    UpdateBubbles(0.0f);
    return;
  }
  const eng::ui::InputState& in = eng::ui::Input();
  SoundManager* sm = SoundManager::Instance();
  if (in.wentDown) {
    shell::StopTutorial();
    if (!eng::OverlapPoint(eng::ui::ScreenToWorld(in.pointerPosition)).empty()) {
      bDrink = true;
      if (sm) sm->Play_Sound(sm->DrinkSlush);
    }
  }
  if (bDrink && (in.wentUp || !in.pointerDown)) StopDrinking();
  if (bDrink) {
    const float y = rtSlush->anchoredPosition.y;
    if (y > -slushSizeY)
      SetSlushY(y - slushSizeY * kSinkRate * dt);
    else
      Emptied();
  }
  UpdateBubbles(bDrink ? dt : 0.0f);
  UpdateMascot(bDrink, dt);
}

void DrinkSlushScene::UpdateMascot(bool drinking, float dt) {
  if (!drinking) {
    sipClock_ = -1.0f;
    return;
  }
  if (sipClock_ >= 0.0f) sipClock_ += dt;
  if (sipClock_ < 0.0f || sipClock_ >= kSipSeconds) {
    sipClock_ = sipClock_ < 0.0f ? 0.0f : sipClock_ - kSipSeconds;
    if (mascot) mascot->SetTrigger("tSip");
  }
}

void DrinkSlushScene::StopDrinking() {
  if (!bDrink) return;
  bDrink = false;
  if (SoundManager* s = SoundManager::Instance()) s->Stop_Sound(s->DrinkSlush);
}

void DrinkSlushScene::OnApplicationFocus(bool focus) {
  if (!focus) StopDrinking();
}

void DrinkSlushScene::Emptied() {
  if (SoundManager* s = SoundManager::Instance()) {
    s->Stop_Sound(s->DrinkSlush);
    s->Play_Sound(s->ActionCompleted);  // the jingle
  }
  Invoke("ShowPopUpReply", kPopUpDelay);
  bEnableDrink = false;
  // The finger that emptied the drink is done; a replay waits for a new
  // press (the release may come while the pop-up is open and go unseen).
  bDrink = false;
  sipClock_ = -1.0f;
  if (mascot) mascot->SetTrigger("tCheer");
  if (psLevelCompleted) {
    psLevelCompleted->SetActive(true);
    if (auto* ps = psLevelCompleted->GetComponent<eng::ParticleSystem>()) ps->Play();
  }
  hop_ = 0.0f;
}

// Bubbles: the children of `bubbles` rise in turn along the straw while the
// child drinks, each fading in at the bottom and out at the top.
void DrinkSlushScene::UpdateBubbles(float dt) {
  if (!bubbles) return;
  // dt serves as the switch as well: a positive value shows and moves the bubbles, and 0 hides
  // them.
  const bool show = dt > 0.0f;
  if (bubbles->activeSelf() != show) bubbles->SetActive(show);
  if (!show) return;
  bubbleClock_ += dt * kBubbleRise;
  const auto& kids = bubbles->children();
  const size_t n = kids.size();
  for (size_t i = 0; i < n; ++i) {
    auto* rt = kids[i]->GetComponent<eng::RectTransform>();
    auto* img = kids[i]->GetComponent<eng::Image>();
    if (!rt) continue;
    // Spreads the bubbles evenly over one trip: four of them start at 0, 0.25, 0.5 and 0.75. The
    // fraction taken on the next line sends each back to the bottom after its trip.
    const float phase = bubbleClock_ + static_cast<float>(i) / static_cast<float>(n);
    const float t = phase - std::floor(phase);
    const float along = kBubbleBottom + (kBubbleTop - kBubbleBottom) * t;
    // The height is set through the anchors, as a share of the parent, so it follows the straw's
    // size. Halfway through a trip this is 0.35 + 0.55 * 0.5 = 0.625.
    rt->anchorMin = rt->anchorMax = {0.5f, along};
    // A sway of at most 3 units to either side.
    rt->anchoredPosition = {std::sin(phase * 9.0f) * 3.0f, 0.0f};
    rt->DiscardTransformMoves();
    // Fades in over the first fifth of the trip and out over the last: t = 0.1 and t = 0.9 both
    // give 0.5. The alpha is near 0 at either end, which hides the jump back to the bottom.
    if (img) img->SetAlpha(std::min({1.0f, t * 5.0f, (1.0f - t) * 5.0f}));
  }
}

// The happy hop: a squash and stretch of the drink, once.
void DrinkSlushScene::UpdateHop(float dt) {
  if (hop_ < 0.0f || !drink) return;
  hop_ += dt;
  const float t = std::min(hop_ / kHopSeconds, 1.0f);
  // One sine wave that dies away. At t = 0.25 it gives 0.75 * 0.08 = 0.06, so the drink is 6
  // percent taller and narrower; at t = 0.75 it gives -0.02, slightly squashed. At t = 1 the
  // factor (1 - t) is exactly 0, so the last step restores the original scale.
  const float s = std::sin(t * 3.14159265f * 2.0f) * (1.0f - t) * 0.08f;
  drink->transform().SetLocalScale({drinkScale_.x * (1.0f - s), drinkScale_.y * (1.0f + s), drinkScale_.z});
  if (t >= 1.0f) hop_ = -1.0f;
}

// [SECTION] End pop-up

void DrinkSlushScene::ShowPopUpReply() {
  shell::BlockBriefly();
  if (MenuManager* mm = MenuManager::Instance())
    mm->ShowPopUpMenu(PopUpReply);
  else
    LOG_ERROR("DrinkSlushScene: no MenuManager to show the end pop-up");
}

void DrinkSlushScene::ButtonReplayClicked() {
  shell::BlockBriefly();
  shell::ButtonClick();
  if (MenuManager* mm = MenuManager::Instance()) mm->ClosePopUpMenu(PopUpReply);
  if (rtSlush) {
    rtSlush->anchoredPosition.x = rtSlushPos.x;
    SetSlushY(rtSlushPos.y);  // exactly the start, also after an overshoot below -height
  }
  if (psLevelCompleted)
    if (auto* ps = psLevelCompleted->GetComponent<eng::ParticleSystem>()) ps->Stop();
  if (mascot) mascot->Play("Watch");
  bEnableDrink = rtSlush != nullptr;
}

void DrinkSlushScene::ButtonNextClicked() {
  // Once the scene is leaving, a further tap must not start a second LevelCompleted.
  if (leaving_) return;
  shell::BlockAll(true);
  shell::ButtonClick();
  StartCoroutine(LevelCompleted(), "LevelCompleted");
}

eng::Routine DrinkSlushScene::LevelCompleted() {
  leaving_ = true;
  bEnableDrink = false;
  shell::BlockAll(true);
  GameData::ResetSlushImages();
  PlayThroughSave::Finish();  // the drink is done: nothing left to continue
  co_await eng::WaitForSeconds(kLeaveDelay);
  shell::LoadScene("HomeScene");
}

// [SECTION] Home

void DrinkSlushScene::ButtonHomeClicked() { shell::OpenHomePopUp(PopupAreYouSure, "DrinkSlushScene"); }

void DrinkSlushScene::ButtonHomeYesClicked() {
  // Stops a StartRoutine still in its delay from lifting the input block set below.
  leaving_ = true;
  bEnableDrink = false;
  shell::BlockAll(true);
  shell::ButtonClick();
  shell::LoadScene("HomeScene");
}

void DrinkSlushScene::ButtonHomeNoClicked() {
  shell::CloseHomePopUp(PopupAreYouSure);
  shell::PushHomeEntryIfEmpty();
}

// [SECTION] Camera

void DrinkSlushScene::ButtonCameraClicked() {
  if (leaving_) return;
  shell::BlockBriefly();
  CaptureImage* capture = CaptureImage::Instance;
  DialogSavePictureManager* dialog = DialogSavePictureManager::Instance();
  if (!capture || !dialog) {
    LOG_ERROR("DrinkSlushScene: no CaptureImage or DialogSavePictureManager; the drink is not saved");
    return;
  }
  shell::PlaySound(&SoundManager::CameraSound);
  // The picture shows the drink full, whatever has been drunk so far.
  eng::Vec2 level = rtSCSlush ? rtSCSlush->anchoredPosition : eng::Vec2{};
  if (rtSCSlush) {
    rtSCSlush->anchoredPosition = rtSlushPos;
    rtSCSlush->DiscardTransformMoves();
    PlaceToppings(SCToppingsImage, rtSCSlush);
  }
  capture->CaptureScreenForGallery();
  if (rtSCSlush) {
    rtSCSlush->anchoredPosition = level;
    rtSCSlush->DiscardTransformMoves();
    PlaceToppings(SCToppingsImage, rtSCSlush);
  }
  eng::TexturePtr picture = TrimToContent(capture->_Texture, 12);
  capture->_Texture = picture;
  dialog->SavePicture(picture, capture->_DirectoryName,
                      NextPictureName(capture->_DirectoryName, capture->_PictureName));
}

void DrinkSlushScene::Describe(eng::ClassBuilder<DrinkSlushScene>& c) {
  c.Field("CupImage", &DrinkSlushScene::CupImage);
  c.Field("SlushImage", &DrinkSlushScene::SlushImage);
  c.Field("StrawCup", &DrinkSlushScene::StrawCup);
  c.Field("ToppingsImage", &DrinkSlushScene::ToppingsImage);
  c.Field("SCToppingsImage", &DrinkSlushScene::SCToppingsImage);
  c.Field("strawSprites", &DrinkSlushScene::strawSprites);
  c.Field("SCCupImage", &DrinkSlushScene::SCCupImage);
  c.Field("SCSlushImage", &DrinkSlushScene::SCSlushImage);
  c.Field("SCStrawCup", &DrinkSlushScene::SCStrawCup);
  c.Field("PopUpReply", &DrinkSlushScene::PopUpReply);
  c.Field("PopupAreYouSure", &DrinkSlushScene::PopupAreYouSure);
  c.Field("psLevelCompleted", &DrinkSlushScene::psLevelCompleted);
  c.Field("bubbles", &DrinkSlushScene::bubbles);
  c.Field("drink", &DrinkSlushScene::drink);
  c.Field("strawFallback", &DrinkSlushScene::strawFallback);
  c.Field("slushFallback", &DrinkSlushScene::slushFallback);
  c.Field("mascot", &DrinkSlushScene::mascot);
  c.Method("ShowPopUpReply", &DrinkSlushScene::ShowPopUpReply);
  c.Method("ButtonReplayClicked", &DrinkSlushScene::ButtonReplayClicked);
  c.Method("ButtonNextClicked", &DrinkSlushScene::ButtonNextClicked);
  c.Method("LevelCompleted", &DrinkSlushScene::LevelCompleted);
  c.Method("ButtonHomeClicked", &DrinkSlushScene::ButtonHomeClicked);
  c.Method("ButtonHomeYesClicked", &DrinkSlushScene::ButtonHomeYesClicked);
  c.Method("ButtonHomeNoClicked", &DrinkSlushScene::ButtonHomeNoClicked);
  c.Method("ButtonCameraClicked", &DrinkSlushScene::ButtonCameraClicked);
}
