#include "game/register.h"

#include "engine/core/component.h"
#include "engine/core/engine.h"
#include "game/shell/publisher/constant.h"
#include "game/shell/sound_manager.h"
#include "game/shell/tutorial.h"
#include "game/state/localization_components.h"

void RegisterGameComponents() {
  eng::RegisterComponent<Constant>();
  eng::RegisterComponent<SoundManager>();
  eng::RegisterComponent<Tutorial>();
  eng::RegisterComponent<LocalizationText>();
  eng::RegisterComponent<LocalizationImage>();
  eng::RegisterComponent<ButtonClick>();
}

void InstallLaunchHook(eng::Engine& engine) {
  engine.AddAfterFirstSceneHook([] {
    eng::Engine& e = eng::Engine::Get();
    if (e.activeSceneName() != "health") e.LoadScene("health");
  });
}
