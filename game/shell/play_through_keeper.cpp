#include "game/shell/play_through_keeper.h"

#include <utility>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "game/state/play_through_save.h"

eng::Ref<PlayThroughKeeper> PlayThroughKeeper::instance_;
eng::Ref<eng::Component> PlayThroughKeeper::handOverOwner_;
std::function<void()> PlayThroughKeeper::handOver_;

void PlayThroughKeeper::SetBackgroundHandOver(eng::Component* owner, std::function<void()> handOver) {
  handOverOwner_ = owner;
  handOver_ = std::move(handOver);
}

PlayThroughKeeper* PlayThroughKeeper::Instance() { return instance_.Get(); }

void PlayThroughKeeper::Awake() {
  if (instance_ && instance_.Get() != this) return;  // a copy in a later scene stays inert
  instance_ = this;
  // Registered at wake, so the load of the scene that holds it counts (a
  // start directly in a gameplay scene saves too).
  eng::Ref<PlayThroughKeeper> self(this);
  listener_ = eng::Engine::Get().AddSceneLoadedListener([self](const std::string& name) {
    if (PlayThroughKeeper* k = self.Get()) k->SceneLoaded(name);
  });
}

void PlayThroughKeeper::OnDestroy() {
  if (listener_ && eng::Engine::Exists()) eng::Engine::Get().RemoveSceneLoadedListener(listener_);
  listener_ = 0;
  if (instance_.Get() == this) instance_.Reset();
}

void PlayThroughKeeper::SceneLoaded(const std::string& sceneName) {
  if (!PlayThroughSave::IsGameplayScene(sceneName)) return;
  if (PlayThroughSave::Save(sceneName)) LOG_INFO("play-through: saved at " << sceneName);
}

void PlayThroughKeeper::OnApplicationFocus(bool focus) {
  if (focus || instance_.Get() != this) return;
  const std::string& scene = eng::Engine::Get().activeSceneName();
  if (!PlayThroughSave::IsGameplayScene(scene)) return;
  // The cup being poured is the flavour scene's own until it leaves: hand
  // it and the lowered levels over as the scene does before the ice detour,
  // so that the cup and the containers come back alike.
  if (scene == "SelectFlavor")
    if (eng::Component* owner = handOverOwner_.Get(); owner && owner->gameObject()->activeInHierarchy() && handOver_)
      handOver_();
  if (PlayThroughSave::Save(scene)) LOG_INFO("play-through: saved at " << scene << " (app in the background)");
}

void PlayThroughKeeper::Describe(eng::ClassBuilder<PlayThroughKeeper>&) {}
