#include "game/shell/home_confirmation.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/shell/level_transition.h"
#include "game/shell/menu_manager.h"
#include "game/shell/scene_actions.h"

namespace {

// The one pending time-scale change (pause after the home tap, resume after
// an answer).
eng::RoutineHandle g_pending;
eng::Ref<eng::Component> g_pendingOwner;

eng::Routine TimeScaleAfter(float realSeconds, float scale) {
  co_await eng::WaitForSecondsRealtime(realSeconds);
  eng::Engine::Get().SetTimeScale(scale);
}

}  // namespace

void HomeConfirmation::SetTimeScaleLater(eng::Component* owner, float realSeconds, float scale) {
  if (eng::Component* prev = g_pendingOwner.Get()) prev->StopCoroutine(g_pending);
  g_pending = {};
  g_pendingOwner.Reset();
  if (!owner || !owner->gameObject()->activeInHierarchy()) return;
  g_pending = owner->StartCoroutine(TimeScaleAfter(realSeconds, scale));
  g_pendingOwner = owner;
}

void HomeConfirmation::Clicked(eng::Component* owner, eng::GameObject* popup, const HomeConfirmationOptions& o) {
  shell::BlockBriefly(kReleaseSeconds);
  shell::ButtonClick();
  if (o.stateBeforeOpen >= 0) shell::ReportState(o.stateBeforeOpen);
  if (MenuManager* m = MenuManager::Instance()) m->ShowPopUpMenu(popup);
  else LOG_ERROR("home confirmation: no MenuManager in this scene");
  if (o.pauseGame) SetTimeScaleLater(owner, 0.0f, 0.0f);
}

void HomeConfirmation::Yes(eng::Component* owner, const HomeConfirmationOptions& o) {
  shell::BlockAll(true);
  shell::ButtonClick();
  if (LevelTransition* t = LevelTransition::Instance()) {
    t->HideSceneAndLoadNext(kHomeScene);
  } else {
    LOG_ERROR("home confirmation: no LevelTransition; loading \"" << kHomeScene << "\" directly");
    eng::Engine::Get().SetTimeScale(1.0f);
    eng::Engine::Get().LoadScene(kHomeScene);
  }
  if (o.pauseGame) SetTimeScaleLater(owner, kResumeSeconds, 1.0f);
}

void HomeConfirmation::No(eng::Component* owner, eng::GameObject* popup, const HomeConfirmationOptions& o) {
  shell::BlockBriefly(kReleaseSeconds);
  shell::ButtonClick();
  if (MenuManager* m = MenuManager::Instance()) m->ClosePopUpMenu(popup);
  if (o.pauseGame) SetTimeScaleLater(owner, kResumeSeconds, 1.0f);
  if (o.pushHomeEntryOnNo) shell::PushHomeEntryIfEmpty();
}
