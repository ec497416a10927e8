#pragma once
// MakeIceScene: the controller of "MakeIce", on the main camera's object
// (the drag items report to it there with "NextPhase"). The child picks a
// mould from a scrolling selector, fills its cavities from the pitcher and
// pushes it into the freezer; the ice comes out and the scene moves on to
// "CutFruit".
// How it runs (phases, timings, the scene file): make_ice_scene.cpp.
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
