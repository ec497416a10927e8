#pragma once
// PlayThroughKeeper: saves the cup in progress (PlayThroughSave) whenever a
// gameplay scene has loaded, with what the previous scene handed on in
// GameData, and when the app loses focus (goes to the background, where a
// phone may kill it) while a gameplay scene is shown. The home screen and
// the launch and transition scenes save nothing: the record of the last
// gameplay scene stands. In the flavour scene the background save also takes
// the cup as far as it was poured and the lowered levels (FillCup hands them
// to GameData as before the ice detour), and the scene takes that cup back
// when the play-through is continued there.
//
// One live keeper: the first that wakes; copies in later scenes stay inert.
// It sits on the transition's surviving root object (the LevelTransition
// template carries it), so it lives for the whole process.
//
// Scene file: {"type": "PlayThroughKeeper"}
#include <functional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"

class PlayThroughKeeper : public eng::Component {
 public:
  ENG_COMPONENT(PlayThroughKeeper)

  // The live keeper, or nullptr.
  static PlayThroughKeeper* Instance();

  void Awake() override;
  void OnDestroy() override;
  void OnApplicationFocus(bool focus) override;

  // What the flavour scene hands to GameData before a background save there
  // (FillCup sets it when it wakes): run only while `owner` is alive and its
  // object active (so the shell never includes the scene's classes).
  static void SetBackgroundHandOver(eng::Component* owner, std::function<void()> handOver);

  static void Describe(eng::ClassBuilder<PlayThroughKeeper>& c);

 private:
  void SceneLoaded(const std::string& sceneName);

  static eng::Ref<PlayThroughKeeper> instance_;
  static eng::Ref<eng::Component> handOverOwner_;
  static std::function<void()> handOver_;
  int listener_ = 0;
};
