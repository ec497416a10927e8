#pragma once
// MixSlushScene: the controller of "MixSlush", on the main camera's object
// (the dishes send it "DishUsed", the crank "MixingOver").
//
// Flow (game seconds):
//   start     state 6 to the publisher; the slush invisible in the flavour's
//             colour; cover opened; hint 0 (the ice dish); home entry
//             pushed; the blender sound stops when the scene is left.
//   dishes    each dish pours once (DishScript). After the first, the hint
//             points at the dish still full (0: ice dish, 1: fruit dish).
//   blender   1 s after the second dish reports, "ShowBlenderBase" brings in
//             the base with the crank (and takes the dishes away); 2 s later
//             the crank is enabled and the turning hint "ShowCircle" plays.
//   turning   BlenderHandle: 10 s of turning fills the jar.
//   done      "MixingOver": celebration, input blocked, bFillFlavor set;
//             3 s later "SelectFlavor" through the transition, which plays
//             the refill of the chosen container there.
// Home: the shared confirmation, without pausing the game and without a
// home entry pushed after "No". Leaving before the mixing is over leaves
// bFillFlavor unset (the container stays empty).
//
// The flag names are the other way round from the dishes that set them:
// dish 0 (fruit) sets bIceIn, dish 1 (ice) sets bFruitsIn.
//
// Scene file:
//   {"type": "MixSlushScene", "animBlender": "Canvas/Stage",
//    "animTutorialRotate": "Canvas/Stage/Base/TutorialRotate",
//    "blenderHandle": "Canvas/Stage/Base/Handle", "imgSlush": "Canvas/Stage/Jar/Slush",
//    "psLevelCompleted": "Canvas/Confetti",
//    "PopupAreYouSure": "Canvas/MenuManager/PopUps/PopUpAreYouSure"}
#include "engine/core/component.h"

namespace eng {
class Animator;
class Image;
}  // namespace eng
class BlenderHandle;

class MixSlushScene : public eng::Component {
 public:
  ENG_COMPONENT(MixSlushScene)

  static constexpr int kStartState = 6;             // publisher screen state
  static constexpr float kShowBlenderDelay = 1.0f;  // after the second dish
  static constexpr float kBlenderShowSeconds = 2.0f;
  static constexpr float kCelebrationSeconds = 3.0f;
  static constexpr const char* kNextScene = "SelectFlavor";

  eng::Animator* animBlender = nullptr;
  eng::Animator* animTutorialRotate = nullptr;
  BlenderHandle* blenderHandle = nullptr;
  eng::Image* imgSlush = nullptr;
  eng::GameObject* psLevelCompleted = nullptr;
  eng::GameObject* PopupAreYouSure = nullptr;
  bool bIceIn = false;     // dish 0 (the fruit dish) has been emptied
  bool bFruitsIn = false;  // dish 1 (the ice dish) has been emptied

  void Awake() override;
  void Start() override;

  void DishUsed(int dishNo);
  void MixingOver();
  eng::Routine HideDishesAndShowBlender();
  eng::Routine LevelCompleted();
  void ButtonHomeClicked();
  void ButtonHomeYesClicked();
  void ButtonHomeNoClicked();

  static void Describe(eng::ClassBuilder<MixSlushScene>& c);

 private:
  void PlayLevelCompleted();
  bool blenderShown_ = false;  // "HideDishesAndShowBlender" started
  bool completed_ = false;     // "MixingOver" taken
  bool leaving_ = false;       // home confirmed: the scene ends
};
