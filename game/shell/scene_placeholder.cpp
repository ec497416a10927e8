#include "game/shell/scene_placeholder.h"

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "game/shell/escape_button_manager.h"
#include "game/shell/level_transition.h"
#include "game/shell/sound_manager.h"

void ScenePlaceholder::Start() {
  EscapeButtonManager::AddEscapeButonFunction("ButtonHomeClicked");
  if (LevelTransition* lt = LevelTransition::Instance()) lt->ShowScene();
}

void ScenePlaceholder::ButtonHomeClicked() {
  if (SoundManager* sm = SoundManager::Instance()) sm->Play_ButtonClick();
  if (LevelTransition* lt = LevelTransition::Instance()) lt->HideSceneAndLoadNext("HomeScene");
  else eng::Engine::Get().LoadScene("HomeScene");
}

void ScenePlaceholder::Describe(eng::ClassBuilder<ScenePlaceholder>& c) {
  c.Method("ButtonHomeClicked", &ScenePlaceholder::ButtonHomeClicked);
}
