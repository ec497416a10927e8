/*
 * Takes the mixing scene from two poured dishes through the crank to the celebration and the scene
 * change. DishUsed gathers the dish reports and, once both are in, starts
 * HideDishesAndShowBlender, which ends by enabling the crank. MixingOver later closes the level
 * through LevelCompleted, which leaves the result for the next scene in GameData::bFillFlavor. The
 * latches blenderShown_, completed_ and leaving_ keep a repeated message or tap from starting the
 * same step twice.
 */
#include "game/scenes/ice/mix_slush_scene.h"

#include "engine/anim/animation.h"
#include "engine/anim/particles.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/ui/graphic.h"
#include "game/scenes/ice/blender_handle.h"
#include "game/shell/escape_button_manager.h"
#include "game/shell/home_confirmation.h"
#include "game/shell/level_transition.h"
#include "game/shell/scene_actions.h"
#include "game/shell/sound_manager.h"
#include "game/state/game_data.h"

namespace {

// Mixing neither pauses the game behind its pop-up nor keeps a home entry
// after "No".
constexpr HomeConfirmationOptions kHomeOptions{.pauseGame = false, .pushHomeEntryOnNo = false, .stateBeforeOpen = -1};

}  // namespace

// Messages and scene file entries find members by these strings, so changing one also means
// changing its senders and the scene data.
void MixSlushScene::Describe(eng::ClassBuilder<MixSlushScene>& c) {
  c.Field("animBlender", &MixSlushScene::animBlender);
  c.Field("animTutorialRotate", &MixSlushScene::animTutorialRotate);
  c.Field("blenderHandle", &MixSlushScene::blenderHandle);
  c.Field("imgSlush", &MixSlushScene::imgSlush);
  c.Field("psLevelCompleted", &MixSlushScene::psLevelCompleted);
  c.Field("PopupAreYouSure", &MixSlushScene::PopupAreYouSure);
  c.Method("DishUsed", &MixSlushScene::DishUsed);
  c.Method("MixingOver", &MixSlushScene::MixingOver);
  c.Method("HideDishesAndShowBlender", &MixSlushScene::HideDishesAndShowBlender);
  c.Method("LevelCompleted", &MixSlushScene::LevelCompleted);
  c.Method("ButtonHomeClicked", &MixSlushScene::ButtonHomeClicked);
  c.Method("ButtonHomeYesClicked", &MixSlushScene::ButtonHomeYesClicked);
  c.Method("ButtonHomeNoClicked", &MixSlushScene::ButtonHomeNoClicked);
}

// [SECTION] Start

void MixSlushScene::Awake() {
  shell::ReportState(kStartState);
}

void MixSlushScene::Start() {
  const eng::Color c = GameData::selectedFlavorColor;
  // The colour's own alpha is dropped, so the slush starts with the right tint and needs only its
  // opacity raised to appear.
  if (imgSlush) imgSlush->SetColor({c.r, c.g, c.b, 0.0f});
  if (LevelTransition* t = LevelTransition::Instance()) t->ShowScene();
  shell::ShowTutorial(0);
  EscapeButtonManager::AddEscapeButonFunction("ButtonHomeClicked", "");
  if (SoundManager* s = SoundManager::Instance()) s->AddToStopOnExit(s->Blender);
}

// [SECTION] Dishes

void MixSlushScene::DishUsed(int dishNo) {
  if (dishNo == 1) bFruitsIn = true;
  else if (dishNo == 0) bIceIn = true;
  else LOG_ERROR("MixSlushScene: DishUsed with dish " << dishNo << " (0 fruit, 1 ice); ignored");
  // The order of the dishes does not matter, and a repeated report of one dish cannot bring in the
  // blender. For example, dish 0 twice leaves bFruitsIn false and shows hint 0 again.
  if (bIceIn && bFruitsIn) {
    if (blenderShown_) return;
    blenderShown_ = true;
    StartCoroutine(HideDishesAndShowBlender(), "HideDishesAndShowBlender");
  } else {
    shell::ShowTutorial(bIceIn ? 0 : 1);
  }
}

eng::Routine MixSlushScene::HideDishesAndShowBlender() {
  co_await eng::WaitForSeconds(kShowBlenderDelay);
  if (animBlender) animBlender->Play("ShowBlenderBase");
  co_await eng::WaitForSeconds(kBlenderShowSeconds);
  // The crank is enabled 3 s after the second dish (1 s + 2 s), so it cannot be turned from here
  // while the base is still arriving.
  if (blenderHandle) blenderHandle->SetEnabled(true);
  if (animTutorialRotate) animTutorialRotate->Play("ShowCircle");
}

// [SECTION] The end of mixing

void MixSlushScene::PlayLevelCompleted() {
  // The object is activated before its particle system is played. The sound does not depend on it
  // and plays even with no confetti assigned.
  if (psLevelCompleted) {
    psLevelCompleted->SetActive(true);
    if (auto* ps = psLevelCompleted->GetComponent<eng::ParticleSystem>()) ps->Play();
  }
  shell::PlaySound(&SoundManager::ActionCompleted);
}

void MixSlushScene::MixingOver() {
  if (completed_) return;  // one batch, one trip back
  // Set before the coroutine starts. It also closes the Home and Yes handlers, so the celebration
  // cannot be interrupted by leaving.
  completed_ = true;
  if (animTutorialRotate) animTutorialRotate->Play("Hidden");
  PlayLevelCompleted();
  StartCoroutine(LevelCompleted(), "LevelCompleted");
}

eng::Routine MixSlushScene::LevelCompleted() {
  shell::BlockAll(true);
  // Set before the wait. FillCup::SetupFill reads this flag and restores the saved cup only when
  // it is set.
  GameData::bFillFlavor = true;
  PlayLevelCompleted();
  co_await eng::WaitForSeconds(kCelebrationSeconds);
  StopAllCoroutines();
  shell::LoadSceneLoggingFallback(kNextScene, "MixSlushScene");
  shell::BlockAll(true);
}

// [SECTION] Home

void MixSlushScene::ButtonHomeClicked() {
  if (leaving_ || completed_) return;
  HomeConfirmation::Clicked(this, PopupAreYouSure, kHomeOptions);
}

void MixSlushScene::ButtonHomeYesClicked() {
  if (leaving_ || completed_) return;
  // Latched before the call, so a second tap on Yes returns early.
  leaving_ = true;
  HomeConfirmation::Yes(this, kHomeOptions);
}

// Neither latch is checked here, so a pop-up already open when mixing ends still gets its answer.
void MixSlushScene::ButtonHomeNoClicked() { HomeConfirmation::No(this, PopupAreYouSure, kHomeOptions); }
