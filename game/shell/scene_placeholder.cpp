/*
 * Stands in for a scene with just two exits, home and next. On start it registers the home handler
 * for the back key and lifts the transition cover; each exit clicks and then leaves through the
 * transition, or directly without one. The next exit also updates GameData, which carries the
 * result on to later scenes.
 */
#include "game/shell/scene_placeholder.h"

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "game/shell/escape_button_manager.h"
#include "game/shell/level_transition.h"
#include "game/shell/sound_manager.h"
#include "game/state/game_data.h"

void ScenePlaceholder::Start() {
  EscapeButtonManager::AddEscapeButonFunction("ButtonHomeClicked");
  if (LevelTransition* lt = LevelTransition::Instance()) lt->ShowScene();
}

void ScenePlaceholder::ButtonHomeClicked() {
  if (SoundManager* sm = SoundManager::Instance()) sm->Play_ButtonClick();
  if (LevelTransition* lt = LevelTransition::Instance()) lt->HideSceneAndLoadNext("HomeScene");
  else eng::Engine::Get().LoadScene("HomeScene");
}

void ScenePlaceholder::ButtonNextClicked() {
  // Without a target the press does nothing at all: no click, and no change to GameData.
  if (nextScene.empty()) return;
  if (SoundManager* sm = SoundManager::Instance()) sm->Play_ButtonClick();
  // Both GameData steps come before the load, so the next scene starts with the updated state.
  if (completesRefill) GameData::bFillFlavor = true;
  if (endsPlayThrough) GameData::ResetSlushImages();
  if (LevelTransition* lt = LevelTransition::Instance()) lt->HideSceneAndLoadNext(nextScene);
  else eng::Engine::Get().LoadScene(nextScene);
}

void ScenePlaceholder::Describe(eng::ClassBuilder<ScenePlaceholder>& c) {
  c.Field("nextScene", &ScenePlaceholder::nextScene);
  c.Field("completesRefill", &ScenePlaceholder::completesRefill);
  c.Field("endsPlayThrough", &ScenePlaceholder::endsPlayThrough);
  c.Method("ButtonHomeClicked", &ScenePlaceholder::ButtonHomeClicked);
  c.Method("ButtonNextClicked", &ScenePlaceholder::ButtonNextClicked);
}
