#include "game/shell/home_confirmation.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/shell/block_clicks.h"
#include "game/shell/escape_button_manager.h"
#include "game/shell/level_transition.h"
#include "game/shell/menu_manager.h"
#include "game/shell/publisher/constant.h"
#include "game/shell/sound_manager.h"

namespace {

// The one pending time-scale change (pause after the home tap, resume after
// an answer).
eng::RoutineHandle g_pending;
eng::Ref<eng::Component> g_pendingOwner;

eng::Routine TimeScaleAfter(float realSeconds, float scale) {
  co_await eng::WaitForSecondsRealtime(realSeconds);
  eng::Engine::Get().SetTimeScale(scale);
}

void BlockBriefly() {
  if (BlockClicks* b = BlockClicks::Instance()) {
    b->SetBlockAll(true);
    b->SetBlockAllDelay(HomeConfirmation::kReleaseSeconds, false);
  }
}

void Click() {
  if (SoundManager* s = SoundManager::Instance()) s->Play_ButtonClick();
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
  BlockBriefly();
  Click();
  if (o.stateBeforeOpen >= 0 && Constant::instance) Constant::instance->changeState(o.stateBeforeOpen);
  if (MenuManager* m = MenuManager::Instance()) m->ShowPopUpMenu(popup);
  else LOG_ERROR("home confirmation: no MenuManager in this scene");
  if (o.pauseGame) SetTimeScaleLater(owner, 0.0f, 0.0f);
}

void HomeConfirmation::Yes(eng::Component* owner, const HomeConfirmationOptions& o) {
  if (BlockClicks* b = BlockClicks::Instance()) b->SetBlockAll(true);
  Click();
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
  BlockBriefly();
  Click();
  if (MenuManager* m = MenuManager::Instance()) m->ClosePopUpMenu(popup);
  if (o.pauseGame) SetTimeScaleLater(owner, kResumeSeconds, 1.0f);
  if (o.pushHomeEntryOnNo && EscapeButtonManager::EscapeButonFunctionStack.empty())
    EscapeButtonManager::AddEscapeButonFunction("ButtonHomeClicked");
}
