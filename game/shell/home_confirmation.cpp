#include "game/shell/home_confirmation.h"

#include <vector>

#include "engine/anim/particles.h"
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

// Particles in the "UI" layer draw after every canvas of it (the emitters of
// the freezer's frost, the confetti, the juice), so over the open window
// too. While the window is open they are drawn in the layer under the
// canvases, and go back when it closes; game time stands still meanwhile in
// the scenes that pause, so they wait where they are.
constexpr const char* kUiLayer = "UI";
constexpr const char* kUnderUiLayer = "Default";
std::vector<eng::Ref<eng::ParticleSystem>> g_lowered;

void LowerUiParticles() {
  for (eng::ParticleSystem* ps : eng::Engine::Get().FindObjectsOfType<eng::ParticleSystem>(true)) {
    if (ps->sortingLayer != kUiLayer) continue;
    ps->sortingLayer = kUnderUiLayer;
    g_lowered.emplace_back(ps);
  }
}

void RestoreUiParticles() {
  for (const auto& r : g_lowered)
    if (eng::ParticleSystem* ps = r.Get()) ps->sortingLayer = kUiLayer;
  g_lowered.clear();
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
  LowerUiParticles();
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
  RestoreUiParticles();
  if (o.pauseGame) SetTimeScaleLater(owner, kResumeSeconds, 1.0f);
  if (o.pushHomeEntryOnNo) shell::PushHomeEntryIfEmpty();
}
