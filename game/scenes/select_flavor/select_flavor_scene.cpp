/*
 * Steps the flavour-choosing screen through its intro, an optional refill and its exits.
 * Coroutines supply the waits, while animation events and messages from the cup and the row start
 * the next stage by name. Both intro paths meet in ShowCup, whose follow-up coroutine unlocks the
 * row and lifts the input block. leaving_ ties the exits to that intro: once it is set, a late
 * unlock or a request to make ice does nothing. activeSlushContainer carries the refill's animator
 * from the coroutine that starts it to the handlers that switch it off.
 */
#include "game/scenes/select_flavor/select_flavor_scene.h"

#include <cstdio>

#include "engine/anim/animation.h"
#include "engine/anim/particles.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/ui/graphic.h"
#include "game/scenes/select_flavor/fill_cup.h"
#include "game/scenes/select_flavor/slushy_flavors_slider.h"
#include "game/shell/escape_button_manager.h"
#include "game/shell/level_transition.h"
#include "game/shell/menu_manager.h"
#include "game/shell/scene_actions.h"
#include "game/shell/sound_manager.h"
#include "game/state/game_data.h"

void SelectFlavorScene::Start() { StartCoroutine(StartRoutine()); }

// The row is locked one frame after the transition begins and stays locked on both branches. This
// routine never unlocks it: WaitToStartGame holds the class's one BlockAll(false).
eng::Routine SelectFlavorScene::StartRoutine() {
  shell::BlockAll(true);
  GameData::GetFlavorsContainersList();
  // Values outside 0..99 never reach the row (GameData clamps on load);
  // show what was just loaded rather than the list from before a reset.
  if (SlushSlider) SlushSlider->SetFlavorContainers();
  if (LevelTransition* t = LevelTransition::Instance()) t->ShowScene();
  co_await eng::WaitForEndOfFrame();
  if (SlushSlider) SlushSlider->EnableMove(false);
  co_await eng::WaitForSeconds(1.0f);
  shell::BlockAll(true);
  // On the refill branch the cup is not shown from here. The animation events lead to
  // SelectFlavorBGZoomOutFinished, which calls ShowCup once the container is full.
  if (GameData::bFillFlavor) {
    if (animBG) animBG->Play("SelectFlavorBGZoomIn");
    co_await eng::WaitForSeconds(1.0f);
  } else {
    ShowCup();
    co_await eng::WaitForSeconds(1.0f);
  }
  EscapeButtonManager::AddEscapeButonFunction("ButtonHomeClicked", "");
  if (SoundManager* s = SoundManager::Instance()) {
    s->AddToStopOnExit(s->FillCup);
    s->AddToStopOnExit(s->FillFlavor);
  }
}

// Reached from StartRoutine without a refill and from SelectFlavorBGZoomOutFinished after one, so
// both ways unlock the row through the same one-second wait.
void SelectFlavorScene::ShowCup() {
  shell::PlaySound(&SoundManager::ShowCup);
  if (animCup) animCup->Play("ShowCup");
  StartCoroutine(WaitToStartGame(), "WaitToStartGame");
}

eng::Routine SelectFlavorScene::WaitToStartGame() {
  co_await eng::WaitForSeconds(1.0f);
  // An exit may have begun during the second. Going on would unlock the row and lift the input
  // block that the exit has set.
  if (leaving_) co_return;
  if (SlushSlider) SlushSlider->EnableMove(true);
  shell::BlockAll(false);
}

// [SECTION] Refill after mixing

void SelectFlavorScene::FillSlushContainer() { StartCoroutine(WaitToFillSlushContainer(), "WaitToFillSlushContainer"); }

// The item is found by a path built from the stored flavour with two digits, so flavour 3 gives
// "Item03" and flavour 10 gives "Item10". Renaming or moving a node on that path ends in the error
// branch below.
eng::Routine SelectFlavorScene::WaitToFillSlushContainer() {
  char path[96];
  std::snprintf(path, sizeof path, "FlavorsHolder/AnimationHolder/ScrollRect/Content/Item%02d", GameData::selectedFlavor);
  eng::GameObject* item = eng::Engine::Get().FindByPath(path);
  eng::Animator* anim = item ? item->GetComponent<eng::Animator>() : nullptr;
  if (!anim) {
    // Without the refill animation its finishing event never comes: finish
    // at once so the scene does not stay blocked.
    LOG_ERROR("SelectFlavorScene: no refill animation on \"" << path << "\"; the container is filled at once");
    FillSlushContainerFinished();
    co_return;
  }
  // Kept so that the finishing handlers can switch this animator off again.
  activeSlushContainer = anim;
  anim->SetEnabled(true);
  eng::Transform* slushT = item->transform().Find("SlushyMask/Slushy");
  eng::Ref<eng::GameObject> slush = slushT ? slushT->gameObject() : nullptr;
  // The slush is hidden while "OpenCover" starts and comes back after the end of the frame. It is
  // held through a Ref because the pointer is used again after the co_await.
  if (slush) slush->SetActive(false);
  anim->Play("OpenCover");
  co_await eng::WaitForEndOfFrame();
  if (slush) slush->SetActive(true);
}

// The animator goes off before the row sets the slush to its full height, so that the animation
// cannot move the image again afterwards.
void SelectFlavorScene::FillSlushContainerFinished() {
  if (eng::Animator* a = activeSlushContainer.Get()) a->SetEnabled(false);
  if (SlushSlider) SlushSlider->FillSlushFlavorFinished();
  if (SoundManager* s = SoundManager::Instance()) s->Stop_Sound(s->FillFlavor);
  if (!animBG) SelectFlavorBGZoomOutFinished();  // no zoom-out will report
}

void SelectFlavorScene::SelectFlavorBGZoomOutFinished() {
  if (eng::Animator* a = activeSlushContainer.Get()) a->SetEnabled(false);
  // FillSlushFlavorFinished clears this flag too, but returns early for a flavour number out of
  // range. Clearing it here keeps the next visit from starting another refill in that case.
  GameData::bFillFlavor = false;
  ShowCup();
}

// [SECTION] Exits

void SelectFlavorScene::CupFull() { StartCoroutine(LevelCompleted(), "LevelCompleted"); }

eng::Routine SelectFlavorScene::LevelCompleted() {
  // Set before the first wait, so an empty container reported during the celebration cannot divert
  // the scene to "MakeIce".
  leaving_ = true;
  shell::BlockAll(true);
  GameData::SetFlavorsContainersList();
  if (psLevelCompleted) {
    psLevelCompleted->SetActive(true);
    if (auto* ps = psLevelCompleted->GetComponent<eng::ParticleSystem>()) ps->Play();
  }
  shell::PlaySound(&SoundManager::ActionCompleted);
  co_await eng::WaitForSeconds(1.0f);
  if (animCup) animCup->Play("CupFull");
  co_await eng::WaitForSeconds(3.0f);
  StopAllCoroutines();
  shell::LoadScene("SlushDecoration");
  shell::BlockAll(true);
}

void SelectFlavorScene::LoadCutFruitScene() {
  if (leaving_) return;  // a full cup never goes to make ice
  leaving_ = true;
  if (FillCup* f = GetComponent<FillCup>()) f->SaveSlushFillData();
  GameData::SetFlavorsContainersList();
  // This must come before StartCoroutine: the other way round it would also stop the coroutine
  // that loads the next scene.
  StopAllCoroutines();
  StartCoroutine(LoadMakeIceScene(), "LoadMakeIceScene");
  shell::BlockAll(true);
}

eng::Routine SelectFlavorScene::LoadMakeIceScene() {
  GameData::SetFlavorsContainersList();
  // Leaves time for the row's ContainerPulse, whose movement takes about half a second.
  co_await eng::WaitForSeconds(1.0f);
  shell::LoadScene("MakeIce");
}

void SelectFlavorScene::ButtonHomeClicked() { shell::OpenHomePopUp(PopupAreYouSure, "SelectFlavorScene"); }

void SelectFlavorScene::ButtonHomeYesClicked() {
  leaving_ = true;
  if (SlushSlider) SlushSlider->EnableMove(false);  // a held handle stops before the levels are saved
  GameData::SetFlavorsContainersList();
  shell::BlockAll(true);
  shell::ButtonClick();
  shell::LoadScene("HomeScene");
}

void SelectFlavorScene::ButtonHomeNoClicked() {
  shell::CloseHomePopUp(PopupAreYouSure);
}

// The strings are what scene files, animation events and SendMessage refer to. The row sends
// "LoadCutFruitScene" by that text, so a rename has to be made on both sides.
void SelectFlavorScene::Describe(eng::ClassBuilder<SelectFlavorScene>& c) {
  c.Field("animBG", &SelectFlavorScene::animBG);
  c.Field("animCup", &SelectFlavorScene::animCup);
  c.Field("SlushSlider", &SelectFlavorScene::SlushSlider);
  c.Field("psLevelCompleted", &SelectFlavorScene::psLevelCompleted);
  c.Field("PopupAreYouSure", &SelectFlavorScene::PopupAreYouSure);
  c.Method("FillSlushContainer", &SelectFlavorScene::FillSlushContainer);
  c.Method("WaitToFillSlushContainer", &SelectFlavorScene::WaitToFillSlushContainer);
  c.Method("FillSlushContainerFinished", &SelectFlavorScene::FillSlushContainerFinished);
  c.Method("SelectFlavorBGZoomOutFinished", &SelectFlavorScene::SelectFlavorBGZoomOutFinished);
  c.Method("WaitToStartGame", &SelectFlavorScene::WaitToStartGame);
  c.Method("CupFull", &SelectFlavorScene::CupFull);
  c.Method("LevelCompleted", &SelectFlavorScene::LevelCompleted);
  c.Method("LoadCutFruitScene", &SelectFlavorScene::LoadCutFruitScene);
  c.Method("LoadMakeIceScene", &SelectFlavorScene::LoadMakeIceScene);
  c.Method("ButtonHomeClicked", &SelectFlavorScene::ButtonHomeClicked);
  c.Method("ButtonHomeYesClicked", &SelectFlavorScene::ButtonHomeYesClicked);
  c.Method("ButtonHomeNoClicked", &SelectFlavorScene::ButtonHomeNoClicked);
}
