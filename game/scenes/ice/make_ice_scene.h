#pragma once
// MakeIceScene: the controller of "MakeIce", on the main camera's object
// (the drag items report to it there with "NextPhase").
//
// Flow, all on scaled game time (a paused game stands still):
//   start     drag gate 0, drag threshold 0.9 cm (the engine-wide value; the
//             one before it comes back when the scene goes), home entry pushed, arrows
//             hidden, selector at its right end, cover opened; 0.2 s later
//             the intro; 1 s after the start hint 0 (tap a mould), state 4.
//   phase 1   0.5 s wait, the selector scrolls right to left in about 2 s;
//             then picking and the arrow buttons are allowed.
//   pick      a release without drag on an object named "Mold" inside
//             ItemNN: selectedMold = NN - 1, the mould moves to
//             MoldEndPosition (phase 2): the selector hides, the pitcher
//             gets the cavities as targets, gate 1, hint 1 (pour).
//   phase 4   (the pitcher's last pour) the pitcher flies off on an arc and
//             goes; 1 s later the freezer arrives on an arc, the mould gets
//             a DragItem (ItemNo 2, reach 1.9) aimed at the freezer slot,
//             gate 2, hint 2 (push it in).
//   phase 5   (the mould snapped in) the freezer's door animation runs;
//             3 s later every cavity shows ice instead of water; the door
//             opens at 5 s; the frozen mould comes out to MoldEndPosition3
//             at 1.8x, celebration, and 3 s later "CutFruit".
// Home: the shared confirmation with the game paused while it is open (a
// later answer cancels an earlier pending time-scale change, so game time
// never runs under an open pop-up).
//
// Units: world units for positions and the arc offset (0, 5, 0); normalized
// scroll units for the selector (speed 0.5 per second).
//
// Scene file:
//   {"type": "MakeIceScene", "MoldEndPosition": "Canvas/MoldEndPosition",
//    "MoldEndPosition2": "Canvas/Freezer/Anim/MoldEndPosition2",
//    "MoldEndPosition3": "Canvas/MoldEndPosition3",
//    "PitcherDragItem": "Canvas/PitcherHome/Pitcher",
//    "PitcherEndPosition": "Canvas/PitcherEndPosition",
//    "FreezerEndPosition": "Canvas/FreezerEndPosition", "Freezer": "Canvas/Freezer",
//    "scrollRect": "Canvas/Selector/ScrollRect", "psLevelCompleted": "Canvas/Confetti",
//    "ButtonScrollPrev": "Canvas/Selector/ButtonPrev", "ButtonScrollNext": "Canvas/Selector/ButtonNext",
//    "PopupAreYouSure": "Canvas/MenuManager/PopUps/PopUpAreYouSure"}
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/ui/event_system.h"
#include "game/shell/home_confirmation.h"

namespace eng {
class ScrollRect;
}  // namespace eng
class DragItem;

class MakeIceScene : public eng::Component {
 public:
  ENG_COMPONENT(MakeIceScene)

  static constexpr float inchToCm = 2.54f;
  static constexpr float kIntroDelay = 0.2f;     // start -> phase 1
  static constexpr float kHintDelay = 0.8f;      // phase 1 start -> hint 0
  static constexpr float kIntroWait = 0.5f;      // phase 1: before the scroll
  static constexpr float kIntroRate = 0.5f;      // progress per second of the intro scroll
  static constexpr float kCoastStop = 0.05f;     // |inertia| at or below this stops the coast
  static constexpr float kCoastDecay = 0.95f;    // inertia factor per frame
  static constexpr float kMoldEndScale = 1.8f;
  static constexpr float kFinishSeconds = 3.0f;  // celebration before "CutFruit"
  static inline const eng::Vec3 kArc{0.0f, 5.0f, 0.0f};
  static constexpr const char* kNextScene = "CutFruit";
  static inline const HomeConfirmationOptions kHomeOptions{true, true, 5};

  float dragThresholdCM = 0.9f;
  eng::Transform* MoldEndPosition = nullptr;
  eng::Transform* MoldEndPosition2 = nullptr;
  eng::Transform* MoldEndPosition3 = nullptr;
  eng::GameObject* SelectedMold = nullptr;
  DragItem* PitcherDragItem = nullptr;
  eng::Transform* PitcherEndPosition = nullptr;
  eng::Transform* FreezerEndPosition = nullptr;
  eng::GameObject* Freezer = nullptr;
  eng::ScrollRect* scrollRect = nullptr;
  eng::GameObject* psLevelCompleted = nullptr;
  float speed = 0.5f;
  bool bNext = false;
  bool bPrev = false;
  float inertia = 0.0f;
  eng::GameObject* ButtonScrollPrev = nullptr;
  eng::GameObject* ButtonScrollNext = nullptr;
  int phase = 0;
  eng::GameObject* PopupAreYouSure = nullptr;

  void Start() override;
  void Update() override;
  void OnDestroy() override;

  eng::Routine NextPhase(int nextPhase);
  void ButtonPrevDown();
  void ButtonPrevUp();
  void ButtonNextDown();
  void ButtonNextUp();
  void ScrollRectSelectMold_ButtonUp(eng::PointerEventData* e);
  eng::Routine LevelCompleted();
  void ButtonHomeClicked();
  void ButtonHomeYesClicked();
  void ButtonHomeNoClicked();
  void SetDragThreshold();
  void ChangeState_4();

  static void Describe(eng::ClassBuilder<MakeIceScene>& c);

 private:
  eng::Routine StartRoutine();
  eng::Routine Phase1();
  void Phase2();
  eng::Routine Phase4();
  eng::Routine Phase5();
  // Moves `t` from `from` to `to` over about a second of game time on the
  // arc kArc x t x (1 - t) (t unclamped in the arc, clamped in the lerp).
  eng::Routine ArcTo(eng::Ref<eng::GameObject> obj, eng::Vec3 to);
  void ShowArrows(bool on);
  void ShowTutorial(int hint);
  float ScrollPos() const;
  void SetScrollPos(float p);

  // The engine's drag threshold (pixels) before the first SetDragThreshold;
  // negative while this scene has not changed it.
  float thresholdBefore_ = -1.0f;
};
