/*
 * Small steps that scene controllers share, each finding its shell object anew on the call, so
 * nothing is cached across scene changes. Scene loads go through the LevelTransition when there is
 * one and straight to the engine otherwise. The home pop-up pair builds on the other helpers:
 * block input, click, find the manager above the pop-up, then open or close it.
 */
#include "game/shell/scene_actions.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/shell/block_clicks.h"
#include "game/shell/escape_button_manager.h"
#include "game/shell/level_transition.h"
#include "game/shell/menu_manager.h"
#include "game/shell/publisher/constant.h"
#include "game/shell/tutorial.h"

namespace shell {

void BlockAll(bool on) {
  if (BlockClicks* b = BlockClicks::Instance()) b->SetBlockAll(on);
}

void BlockBriefly(float releaseSeconds) {
  if (BlockClicks* b = BlockClicks::Instance()) {
    // Block first, then schedule the release: the delayed call is what turns input back on, so the
    // two belong together.
    b->SetBlockAll(true);
    b->SetBlockAllDelay(releaseSeconds, false);
  }
}

void LoadScene(const char* scene) {
  if (LevelTransition* t = LevelTransition::Instance())
    t->HideSceneAndLoadNext(scene);
  else
    eng::Engine::Get().LoadScene(scene);
}

void LoadSceneLoggingFallback(const char* scene, const char* who) {
  if (LevelTransition* t = LevelTransition::Instance()) {
    t->HideSceneAndLoadNext(scene);
  } else {
    LOG_ERROR(who << ": no LevelTransition; loading \"" << scene << "\" directly");
    eng::Engine::Get().LoadScene(scene);
  }
}

void ButtonClick() {
  if (SoundManager* s = SoundManager::Instance()) s->Play_ButtonClick();
}

// The member pointer is applied only once a manager is found. This uses the Play_Sound overload
// without a delay, so a clip still playing is not restarted.
void PlaySound(SoundManager::Source* SoundManager::*which) {
  if (SoundManager* s = SoundManager::Instance()) s->Play_Sound(s->*which);
}

void ShowTutorial(int phase) {
  if (Tutorial::Instance) Tutorial::Instance->ShowTutorial(phase);
}

void StopTutorial() {
  if (Tutorial::Instance) Tutorial::Instance->StopTutorial();
}

void ReportState(int state) {
  if (Constant::instance) Constant::instance->changeState(state);
}

MenuManager* MenuManagerAbove(eng::GameObject* popUp) {
  // For Manager/PopUps/PopUpX the first step gives PopUps and the second Manager; a pop-up with
  // fewer than two ancestors yields nullptr.
  eng::Transform* holder = popUp ? popUp->transform().parent() : nullptr;
  holder = holder ? holder->parent() : nullptr;
  return holder ? holder->gameObject()->GetComponent<MenuManager>() : nullptr;
}

void OpenHomePopUp(eng::GameObject* popUp, const char* who) {
  BlockBriefly();
  ButtonClick();
  if (MenuManager* mm = MenuManagerAbove(popUp))
    mm->ShowPopUpMenu(popUp);
  else
    LOG_ERROR(who << ": no MenuManager two levels above PopupAreYouSure");
  // Reached on both branches, so the back key has an entry even when no pop-up could be opened.
  PushHomeEntryIfEmpty();
}

void CloseHomePopUp(eng::GameObject* popUp) {
  BlockBriefly();
  ButtonClick();
  if (MenuManager* mm = MenuManagerAbove(popUp)) mm->ClosePopUpMenu(popUp);
}

void PushHomeEntryIfEmpty() {
  if (EscapeButtonManager::EscapeButonFunctionStack.empty())
    EscapeButtonManager::AddEscapeButonFunction("ButtonHomeClicked", "");
}

}  // namespace shell
