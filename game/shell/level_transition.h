#pragma once
// LevelTransition: every change of scene after the launch screens.
//
// HideSceneAndLoadNext(name) closes a full-screen cover ("TransitionImageC",
// a child of the surviving instance), waits 1.2 game seconds, loads the
// empty scene "TransitionScene", whose own LevelTransition copy loads the
// target at once; the target starts covered and its controller opens the
// cover with ShowScene() once it has set itself up.
//
// The cover's Animator (controller assets/anim/transition_cover, unscaled
// time) has the bool "bClose" (true: closing, false: opening) and the held
// state "DefaultClosed". Its clips raise "AnimEventHideSceneAnimStarted" when
// closing starts and "AnimEventShowSceneAnimFinished" when opening ends; the
// AnimationEvents receiver on the cover forwards both to Instance().
//
// Single-instance rule, when a copy wakes: in "TransitionScene" with a target
// pending it only loads the target; otherwise a copy that is not the live
// instance destroys its object; the first one becomes the instance and
// survives scene loads.
//
// Beyond the plain sequence:
// - A request (and HideAndShowSceneWithoutLoading) sets the time scale back
//   to 1: a pop-up or the pause dialog may have stopped it, and the waits
//   are game time.
// - The request's block cancels pending delayed releases, and no release
//   applies until the next scene is in (BlockClicks::ApplyBlock).
// - A target that cannot be loaded is logged and "HomeScene" is loaded.
//
// Scene files place the template: {"template": "LevelTransition"} (a root
// object with a high-order Canvas, LevelTransition, EscapeButtonManager and
// the cover). "TransitionScene" holds only that.
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace eng {
class Animator;
}

class LevelTransition : public eng::Component {
 public:
  ENG_COMPONENT(LevelTransition)
  static constexpr float kHideSeconds = 1.2f;          // game seconds before the switch
  static constexpr float kShowAgainSeconds = 2.0f;     // HideAndShowSceneWithoutLoading
  static constexpr const char* kTransitionScene = "TransitionScene";
  static constexpr const char* kCoverName = "TransitionImageC";
  static constexpr const char* kFallbackScene = "HomeScene";

  // The live instance, or nullptr.
  static LevelTransition* Instance();
  // The scene requested last; empty until the first request.
  static std::string nextLevelName;
  // True while a request is loading: from HideSceneAndLoadNext until
  // "TransitionScene" is asked for, and until the target has loaded.
  static bool IsLoading();
  // True while a transition runs: loading, or the cover is up.
  static bool IsBusy();

  eng::Ref<eng::Animator> anim;
  // True from a request until the intermediate scene is loaded.
  bool bLoadScene = false;

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  void HideSceneAndLoadNext(std::string levelName);
  void ShowScene();
  void HideAndShowSceneWithoutLoading();
  // Animation events (through AnimationEvents).
  void AnimEventHideSceneAnimStarted();
  void AnimEventShowSceneAnimFinished();

  // The cover object (under this instance), or nullptr.
  eng::GameObject* Cover() const;

  static void Describe(eng::ClassBuilder<LevelTransition>& c);

 private:
  eng::Routine LoadRoutine();
  eng::Routine ShowAgainRoutine();
  void SceneLoaded(const std::string& sceneName);
  void PrefetchCoverArt();
  eng::GameObject* ActiveCover() const;
  void BlockAllInput();
  static void LoadTarget(const std::string& name);

  bool forwarding_ = false;  // the "TransitionScene" copy
  int listener_ = 0;
  static eng::Ref<LevelTransition> instance_;
  static bool targetPending_;  // "TransitionScene" asked for, target not in yet
};
