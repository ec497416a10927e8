#include "game/scenes/slush/slush_decoration_scene.h"

#include <cstdio>
#include <utility>

#include "engine/anim/animation.h"
#include "engine/anim/particles.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/render/sprite.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "game/picture/capture_image.h"
#include "game/scenes/slush/select_decoration_menu.h"
#include "game/scenes/slush/straw.h"
#include "game/shell/block_clicks.h"
#include "game/shell/escape_button_manager.h"
#include "game/shell/home_confirmation.h"
#include "game/shell/level_transition.h"
#include "game/shell/menu_manager.h"
#include "game/shell/scene_actions.h"
#include "game/shell/sound_manager.h"
#include "game/state/game_data.h"

// Phases (seconds of game time):
//   starting   input blocked from the first frame; the cover opens, 1 s later
//              the topping row shows and the cup slides in ("ShowCup2"),
//              1.5 s later input opens (about 2.6 s in all).
//   toppings   a chosen topping is placed by each tap on the slush; category
//              buttons switch the row (ChangeMenu, 1 s of hidden row).
//   straw      first Next: the slush with its toppings is captured to
//              GameData::FinishedSlushSprite, the row hides, the cup closes
//              ("CupClose") and its collider goes, the captured picture
//              becomes the slush under the glass, the straw row shows
//              ("Show"); about 3 s, input blocked.
//
// Draw order in the cup: cup straw, slush (masked to the glass), the cup's
// picture (the decorated cup is a translucent glass), placed toppings. The
// toppings lie over the glass so that they stay crisp where the child put
// them; after the capture they are kept there, exactly over their captured
// images (nothing can be added any more: the collider is off).
//   completing Next with a straw in the cup: picking is switched off at once,
//              the row hides, the cup celebrates, and 3.8 s later the straw's
//              place goes to GameData and "DrinkSlush" loads.
//
// Placing a topping (each frame, from raw input like the straw): the primary
// pointer went down this frame, a topping is chosen, fewer than
// decorationMaxCount are placed, no pop-up is open, the scene's blocker does
// not block, no UI element that takes touches is under the finger (a button
// over the cup keeps its tap), and the point lies in the cup's own collider
// `CupCollider2D` (any other collider, e.g. a straw, is not the slush). The
// topping "decNN" (NN = decCounter, two digits) is a 100 x 100 image, aspect
// kept, under `decorationsHolder` at the finger, and its twin of the same
// name sits under `decorationsHolderCapture` at the same local position (the
// two holders are laid out alike in canvas units, so this holds whatever the
// two canvases' world sizes).
//
// Hand-over through GameData (read by the drinking scene):
//   FinishedSlushSprite  texture of the slush with its toppings: the crop of
//                        the capture copy's cup rect (the cup's rect,
//                        transparent outside the slush), captured on the
//                        first Next.
//   strawImgIndex        0..4 (Straw1..Straw5), written by the straw's snap.
//   strawImgPos          local position of the cup straw in the cup (canvas
//                        units from the cup's centre, y up), at completion.
//   strawImgSize         the cup straw's rect size, canvas units.
//
// Missing pictures: without GameData::FinishedCupSprite the cup keeps its
// art from the scene file; without GameData::SlushImage both slush images
// show `fallbackSlush`; each is one warning line (the scene may be opened on
// its own, or after a cup scene that made no picture).
//
// Scene file:
//   {"type": "SlushDecorationScene", "CupImage": "Canvas/Cup/CupFront",
//    "SlushImage": "Canvas/Cup/SlushMask/Slushy",
//    "SlushImageCapture": "CaptureCanvas/SC_Cup/SC_SlushMask/SC_Slushy",
//    "decorationsMenu": "Canvas/BottomMenu/Menu", "activeMenu": 0,
//    "animCup": "Canvas/Cup", "animBottomMenu": "Canvas/BottomMenu",
//    "animStrawCup": "Canvas/StrawRow",
//    "decorationsHolder": "Canvas/Cup/DecorationsHolder",
//    "decorationsHolderCapture": "CaptureCanvas/SC_Cup/SC_DecorationsHolder",
//    "CupCollider2D": "Canvas/Cup/CupCollider2D", "psLevelCompleted": "Canvas/Confetti",
//    "straw": "Canvas/StrawDrag", "StrawsHolder": "Canvas/StrawRow/StrawsHolder",
//    "PopupAreYouSure": "Canvas/MenuManager/PopUps/PopUpAreYouSure",
//    "fallbackSlush": "slushdeco_slush", "tabFruit": "Canvas/BottomMenu/ButtonFruit",
//    "tabCandy": "Canvas/BottomMenu/ButtonCandy"}

namespace {

// Slush decoration keeps a home entry after "No" and does not pause.
constexpr HomeConfirmationOptions kHomeOptions{.pauseGame = false, .pushHomeEntryOnNo = true, .stateBeforeOpen = -1};

// A scene without a BlockClicks instance counts as open, so placing still works there.
bool Blocking() {
  BlockClicks* b = BlockClicks::Instance();
  return b && b->IsBlocking();
}

}  // namespace

// Numbers are padded to two digits and simply grow beyond that: 3 gives dec03, 100 gives dec100.
// The buffer holds the longest int with its sign.
std::string SlushDecorationScene::DecorationName(int n) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "dec%02d", n);
  return buf;
}

// [SECTION] Start

void SlushDecorationScene::Start() {
  // Input is closed before the first pointer events of the scene are
  // dispatched (they come after Start in the frame) and stays closed until
  // the start routine has shown the row and the cup.
  shell::BlockAll(true);
  ShowTabs(activeMenu);
  StartCoroutine(StartRoutine(), "StartRoutine");
}

// Called with 0, the fruit tab is fully opaque and the candy tab is faded. A number that matches
// neither tab fades both.
void SlushDecorationScene::ShowTabs(int menuNo) {
  for (auto [tab, no] : {std::pair{tabFruit, 0}, std::pair{tabCandy, 1}})
    if (tab) tab->SetAlpha(no == menuNo ? 1.0f : kTabFaded);
}

// Input opens after about 2.6 s of waits (1.0 + 0.05 + 0.05 + 1.5), once the row and the cup have
// been told to show.
eng::Routine SlushDecorationScene::StartRoutine() {
  shell::ReportState(kStartState);
  if (GameData::FinishedCupSprite) {
    if (CupImage) CupImage->SetSprite(GameData::FinishedCupSprite);
  } else {
    LOG_WARNING("SlushDecorationScene: no decorated cup picture (FinishedCupSprite); the cup keeps its plain art");
  }
  if (GameData::SlushImage) {
    // The visible slush and its capture copy get the same texture, so the captured picture matches
    // what is on screen.
    for (eng::RawImage* img : {SlushImage, SlushImageCapture}) {
      if (!img) continue;
      img->SetTexture(GameData::SlushImage);
      img->SetColor(eng::Color::White());
    }
  } else {
    LOG_WARNING("SlushDecorationScene: no full-cup texture (SlushImage); the slush shows \"" << fallbackSlush << "\"");
    for (eng::RawImage* img : {SlushImage, SlushImageCapture})
      if (img) img->SetTexturePath(fallbackSlush);
  }
  if (LevelTransition* t = LevelTransition::Instance()) t->ShowScene();
  co_await eng::WaitForSeconds(1.0f);

  // The block is set again after each wait, so input is closed once more if something else lifted
  // it in the meantime.
  shell::BlockAll(true);
  co_await eng::WaitForSeconds(0.05f);
  shell::BlockAll(true);
  co_await eng::WaitForSeconds(0.05f);

  shell::BlockAll(true);
  if (decorationsMenu) decorationsMenu->ShowMenu(activeMenu);
  if (animCup) animCup->Play("ShowCup2");
  co_await eng::WaitForSeconds(1.5f);

  // Going on would lift the block that the straw phase or the leaving scene relies on, and would
  // show the first hint too late.
  if (bStraw || completing_) co_return;  // Next came first (it blocks on its own)
  shell::BlockAll(false);
  shell::ShowTutorial(0);
  // The handler is given by name, the same string under which Describe registers the method.
  EscapeButtonManager::AddEscapeButonFunction("ButtonHomeClicked", "");
  if (StrawsHolder) {
    for (int i = 1; i <= Straw::kStrawCount; ++i)
      if (eng::Transform* s = StrawsHolder->transform().Find("Straw" + std::to_string(i)))
        s->gameObject()->SetActive(true);
  }
}

// [SECTION] Toppings

void SlushDecorationScene::SetCreateDecoration(const std::string& spriteDecoration) {
  // A name arms placement and an empty one disarms it. Placing does not disarm, so one choice can
  // be put down many times until the category changes or the straw phase begins.
  if (bStraw) return;  // the topping phase is over
  bEnableCreateDec = !spriteDecoration.empty();
  sNewDecoration = spriteDecoration;
}

// Presses are read from raw input, which pop-ups and blocks do not filter, so both are tested
// here. The count is compared before placing: with a maximum of 3, dec00 to dec02 are accepted and
// the fourth press is refused.
bool SlushDecorationScene::CanPlaceAt(eng::Vec2 world) const {
  if (!bEnableCreateDec || bStraw || decCounter >= decorationMaxCount) return false;
  if (!MenuManager::activeMenu.empty() || Blocking()) return false;
  // PlaceDecoration uses the holder without a check of its own and relies on this one.
  if (!CupCollider2D || !CupCollider2D->activeInHierarchy() || !decorationsHolder) return false;
  // A button (or anything else that takes touches) over the cup keeps its tap.
  if (eng::ui::RaycastTop(eng::ui::WorldToScreen(world))) return false;
  // Every collider under the point is examined, so another one overlapping the cup does not hide
  // it.
  for (eng::Collider2D* c : eng::OverlapPoint(world))
    if (c->gameObject() == CupCollider2D) return true;
  return false;
}

// Only the frame in which the finger goes down counts, so holding or dragging places a single
// topping.
void SlushDecorationScene::Update() {
  const eng::ui::InputState& in = eng::ui::Input();
  if (!in.wentDown) return;
  const eng::Vec2 world = eng::ui::ScreenToWorld(in.pointerPosition);
  if (CanPlaceAt(world)) PlaceDecoration(world);
}

namespace {

// A plain topping image at `local` (canvas units from the holder's centre).
void MakeTopping(eng::GameObject* holder, const std::string& name, const std::string& sprite, eng::Vec2 local) {
  eng::GameObject* g = eng::Engine::Get().CreateObject(name, &holder->transform());
  auto* rt = g->AddComponent<eng::RectTransform>();
  // With both anchors and the pivot at the centre, the position is measured from the holder's
  // centre, the picture is centred on the touched point, and sizeDelta is its actual size.
  rt->anchorMin = rt->anchorMax = rt->pivot = {0.5f, 0.5f};
  rt->sizeDelta = {SlushDecorationScene::kToppingSize, SlushDecorationScene::kToppingSize};
  rt->anchoredPosition = local;
  g->transform().SetLocalScale({1.0f, 1.0f, 1.0f});
  rt->ApplyLayoutInParent();
  auto* img = g->AddComponent<eng::Image>();
  img->preserveAspect = true;
  // This also keeps CanPlaceAt working: a topping that took touches would be found by its raycast,
  // and no second topping could overlap the first.
  img->raycastTarget = false;  // not interactive once placed
  img->SetSpriteName(sprite);
}

}  // namespace

void SlushDecorationScene::PlaceDecoration(eng::Vec2 world) {
  const std::string name = DecorationName(decCounter);
  // The press becomes a position relative to the visible holder. The capture copy reuses that
  // local position under its own holder, so the two layouts agree even if the holders stand in
  // different places.
  const eng::Vec3 local3 = decorationsHolder->transform().InverseTransformPoint({world.x, world.y, 0.0f});
  const eng::Vec2 local{local3.x, local3.y};
  MakeTopping(decorationsHolder, name, sNewDecoration, local);
  if (decorationsHolderCapture) MakeTopping(decorationsHolderCapture, name, sNewDecoration, local);
  // Raised after both images are made, so that they share one name and the first topping is dec00.
  ++decCounter;
  shell::StopTutorial();
  if (SoundManager* s = SoundManager::Instance()) s->StopAndPlay_Sound(s->Decoration);
}

// [SECTION] Buttons

void SlushDecorationScene::ChangeCategory(int menuNo) {
  // The click and the disarming come before the early return, so even a tap on the category
  // already shown drops the chosen topping.
  shell::ButtonClick();
  bEnableCreateDec = false;
  if (bStraw || activeMenu == menuNo || activeMenu < 0) return;
  if (decorationsMenu) {
    // A quick second switch replaces the first: only the last category shows.
    decorationsMenu->StopCoroutine("ChangeMenu");
    // The routine runs on the menu object and under this name, which is what the stop call above
    // looks for. Tapping candy and then fruit within a second cancels the candy change during its
    // wait.
    decorationsMenu->StartCoroutine(decorationsMenu->ChangeMenu(menuNo), "ChangeMenu");
  }
  // Updated at once, although the new row appears a second later, so a further tap is compared
  // with the latest request and not with the pictures still on screen.
  activeMenu = menuNo;
  ShowTabs(menuNo);
  shell::StopTutorial();
}

void SlushDecorationScene::ButtonDecorateFruit() { ChangeCategory(0); }
void SlushDecorationScene::ButtonDecorateCandy() { ChangeCategory(1); }

// The first press ends the topping phase; later ones do nothing but click until the straw is in
// the cup.
void SlushDecorationScene::ButtonNextClicked() {
  if (completing_) return;
  shell::ButtonClick();
  if (!bStraw) {
    shell::StopTutorial();
    shell::BlockAll(true);
    bStraw = true;
    // The capture is requested before ShowStarws starts, because that routine later switches off
    // the capture copy and swaps the slush texture.
    if (CaptureImage::Instance)
      CaptureImage::Instance->ScreenshotSlush();
    else
      LOG_ERROR("SlushDecorationScene: no CaptureImage in the scene; the slush picture is not made");
    StartCoroutine(ShowStarws(), "ShowStarws");
  } else if (straw && straw->bStarwInCup) {
    // The finish owns the straw from here: a tap during the 3.8 s must not
    // pull it out of the cup again.
    completing_ = true;
    straw->bEnabled = false;
    shell::BlockAll(true);
    StartCoroutine(LevelCompleted(), "LevelCompleted");
  }
}

// Once the finish or a confirmed exit is under way, a scene change is already coming, so the home
// window no longer opens.
void SlushDecorationScene::ButtonHomeClicked() {
  if (completing_) return;
  HomeConfirmation::Clicked(this, PopupAreYouSure, kHomeOptions);
}

void SlushDecorationScene::ButtonHomeYesClicked() {
  // Set before leaving, so that a start or straw routine still waiting returns without unblocking
  // input, and Next is ignored.
  completing_ = true;
  if (straw) straw->bEnabled = false;
  HomeConfirmation::Yes(this, kHomeOptions);
}

void SlushDecorationScene::ButtonHomeNoClicked() { HomeConfirmation::No(this, PopupAreYouSure, kHomeOptions); }

// [SECTION] Straw phase and completion

eng::Routine SlushDecorationScene::ShowStarws() {
  // A negative category makes ChangeCategory return early, so a late tab tap cannot bring the row
  // back.
  activeMenu = -1;
  bEnableCreateDec = false;
  if (decorationsMenu) decorationsMenu->HideMenu();
  // The animator is switched on before the wait and told to play only after it, which leaves it
  // the rest of this frame to become active.
  if (animBottomMenu) animBottomMenu->SetEnabled(true);
  co_await eng::WaitForEndOfFrame();

  if (animBottomMenu) animBottomMenu->Play("Hide");
  // The next press is only useful with the straw in the cup, so the button goes away for now. This
  // routine does not bring it back.
  if (straw && straw->ButtonNext) straw->ButtonNext->SetActive(false);
  if (animCup) animCup->Play("CupClose");
  if (CupCollider2D) CupCollider2D->SetActive(false);  // no more toppings
  co_await eng::WaitForSeconds(1.0f);

  // The captured slush with its toppings goes under the glass. The live
  // toppings lie exactly over their captured images and stay: they are drawn
  // over the decorated cup's translucent picture, which would wash the
  // captured ones out (and without a capture they are all the child has).
  if (GameData::FinishedSlushSprite && SlushImage) SlushImage->SetTexture(GameData::FinishedSlushSprite);
  // The parent is switched off, which hides everything beneath it and not just the copied
  // toppings. This has to wait until the capture has been taken.
  if (decorationsHolderCapture)
    if (eng::Transform* p = decorationsHolderCapture->transform().parent()) p->gameObject()->SetActive(false);
  co_await eng::WaitForSeconds(1.0f);

  if (animStrawCup) {
    animStrawCup->gameObject()->SetActive(true);
    animStrawCup->Play("Show");
  }
  co_await eng::WaitForSeconds(1.0f);

  // If home was confirmed during the three seconds of waits, input stays closed and the straw
  // stays disabled.
  if (completing_) co_return;
  shell::BlockAll(false);
  if (straw) {
    // The component and its own flag are both turned on. The finish and the home exit later clear
    // only the flag, leaving the component enabled.
    straw->SetEnabled(true);
    straw->bEnabled = true;
  }
  shell::ShowTutorial(2);
  if (animBottomMenu) animBottomMenu->gameObject()->SetActive(false);
}

// The waits add up to 3.8 s (0.8 + 1.0 + 2.0): the straw choice hides, the cup plays its closing
// animation, then particles and sound get two seconds before the scene changes.
eng::Routine SlushDecorationScene::LevelCompleted() {
  shell::BlockAll(true);
  shell::StopTutorial();
  if (animStrawCup) animStrawCup->Play("Hide");
  co_await eng::WaitForSeconds(0.8f);

  if (animCup) animCup->Play("CupFinishDecorating");
  co_await eng::WaitForSeconds(1.0f);

  if (psLevelCompleted) {
    // The object is activated before its particle system is told to play.
    psLevelCompleted->SetActive(true);
    if (auto* ps = psLevelCompleted->GetComponent<eng::ParticleSystem>()) ps->Play();
  }
  shell::PlaySound(&SoundManager::ActionCompleted);
  co_await eng::WaitForSeconds(2.0f);

  if (straw && straw->strawCup) {
    // Read at the very end and before the load, because the drinking scene rebuilds the straw from
    // these two values. Without a straw they keep what they held, which can be the start values
    // that count there as no straw placed.
    const eng::Vec3 p = straw->strawCup->transform().localPosition();
    GameData::strawImgPos = p;
    GameData::strawImgSize = straw->strawCup->size();
  } else {
    LOG_ERROR("SlushDecorationScene: no cup straw; strawImgPos and strawImgSize keep their values");
  }
  shell::LoadScene(kNextScene);
  // The routine continues past the load request, so the block is renewed to keep taps out until
  // the scene is gone.
  shell::BlockAll(true);
}

// The strings are the names by which scene data and named callbacks reach these members, so the
// spelling of ShowStarws has to stay the same on both sides. Progress such as decCounter, bStraw
// and completing_ is not registered.
void SlushDecorationScene::Describe(eng::ClassBuilder<SlushDecorationScene>& c) {
  c.Field("CupImage", &SlushDecorationScene::CupImage);
  c.Field("SlushImage", &SlushDecorationScene::SlushImage);
  c.Field("SlushImageCapture", &SlushDecorationScene::SlushImageCapture);
  c.Field("decorationsMenu", &SlushDecorationScene::decorationsMenu);
  c.Field("activeMenu", &SlushDecorationScene::activeMenu);
  c.Field("animCup", &SlushDecorationScene::animCup);
  c.Field("animBottomMenu", &SlushDecorationScene::animBottomMenu);
  c.Field("animStrawCup", &SlushDecorationScene::animStrawCup);
  c.Field("decorationsHolder", &SlushDecorationScene::decorationsHolder);
  c.Field("decorationsHolderCapture", &SlushDecorationScene::decorationsHolderCapture);
  c.Field("CupCollider2D", &SlushDecorationScene::CupCollider2D);
  c.Field("psLevelCompleted", &SlushDecorationScene::psLevelCompleted);
  c.Field("straw", &SlushDecorationScene::straw);
  c.Field("StrawsHolder", &SlushDecorationScene::StrawsHolder);
  c.Field("PopupAreYouSure", &SlushDecorationScene::PopupAreYouSure);
  c.Field("fallbackSlush", &SlushDecorationScene::fallbackSlush);
  c.Field("decorationMaxCount", &SlushDecorationScene::decorationMaxCount);
  c.Field("tabFruit", &SlushDecorationScene::tabFruit);
  c.Field("tabCandy", &SlushDecorationScene::tabCandy);
  c.Method("SetCreateDecoration", &SlushDecorationScene::SetCreateDecoration);
  c.Method("ButtonDecorateFruit", &SlushDecorationScene::ButtonDecorateFruit);
  c.Method("ButtonDecorateCandy", &SlushDecorationScene::ButtonDecorateCandy);
  c.Method("ButtonNextClicked", &SlushDecorationScene::ButtonNextClicked);
  c.Method("ButtonHomeClicked", &SlushDecorationScene::ButtonHomeClicked);
  c.Method("ButtonHomeYesClicked", &SlushDecorationScene::ButtonHomeYesClicked);
  c.Method("ButtonHomeNoClicked", &SlushDecorationScene::ButtonHomeNoClicked);
  c.Method("ShowStarws", &SlushDecorationScene::ShowStarws);
  c.Method("LevelCompleted", &SlushDecorationScene::LevelCompleted);
}
