#pragma once
// SelectFlavorScene: the controller of "SelectFlavor", on the main camera's
// object next to FillCup.
//
// Start: input blocked, levels reloaded, cover opened; the row stays disabled
// until the cup is shown and one more second has passed. After mixing
// (GameData::bFillFlavor) the background zooms in, the chosen container
// plays its refill ("OpenCover"), the background zooms out, and only then is
// the cup shown. Ends: the full cup celebrates for 1 + 3 s and loads
// "SlushDecoration"; an empty container saves the cup and loads "MakeIce";
// Home asks first. The levels are saved before every exit.
//
// Messages: "FillSlushContainer", "FillSlushContainerFinished",
// "SelectFlavorBGZoomOutFinished" (animation events), "CupFull" (FillCup),
// "LoadCutFruitScene" (the row), the Home buttons.
//
// Scene file:
//   {"type": "SelectFlavorScene", "animBG": "Background", "animCup": "Canvas/Cup",
//    "SlushSlider": "FlavorsHolder", "psLevelCompleted": "Canvas/Confetti",
//    "PopupAreYouSure": "Canvas/MenuManager/PopUps/PopUpAreYouSure"}
#include "engine/core/component.h"
#include "engine/core/object.h"

namespace eng {
class Animator;
class ParticleSystem;
}  // namespace eng
class SlushyFlavorsSlider;

class SelectFlavorScene : public eng::Component {
 public:
  ENG_COMPONENT(SelectFlavorScene)
  eng::Animator* animBG = nullptr;
  eng::Animator* animCup = nullptr;
  SlushyFlavorsSlider* SlushSlider = nullptr;
  eng::Ref<eng::Animator> activeSlushContainer;
  eng::GameObject* psLevelCompleted = nullptr;
  eng::GameObject* PopupAreYouSure = nullptr;

  void Start() override;

  void FillSlushContainer();
  eng::Routine WaitToFillSlushContainer();
  void FillSlushContainerFinished();
  void SelectFlavorBGZoomOutFinished();
  eng::Routine WaitToStartGame();
  void CupFull();
  eng::Routine LevelCompleted();
  void LoadCutFruitScene();
  eng::Routine LoadMakeIceScene();
  void ButtonHomeClicked();
  void ButtonHomeYesClicked();
  void ButtonHomeNoClicked();

  static void Describe(eng::ClassBuilder<SelectFlavorScene>& c);

 private:
  eng::Routine StartRoutine();
  void ShowCup();
  bool leaving_ = false;  // an exit has begun: later exits are ignored
};
