#pragma once
// DragItem: an object of the make-ice scene that a finger drags onto one of
// its target points. Two kinds, chosen by `animationType`:
//   "PitcherFillMold"  the water pitcher: snaps over the nearest unfilled
//                      cavity, plays its pour animation (whose events call
//                      PitcherFillMold and AnimationFinished, through
//                      AnimationEvents on the animated child), flies home
//                      after each pour, and after the last one sends
//                      "NextPhase" 4 to the main camera's object.
//   "Mold"             the ice mould: snaps into the freezer slot once, then
//                      sends "NextPhase" 5.
// A drag that begins plays SoundManager's ButtonClick2 (the pick-up).
// Neither message requires a receiver.
//
// Units: world units; fixed-step motions advance their progress by
// rate x fixedDeltaTime per step (snap rate 3, about 1/3 s; fly home rate 2,
// about 0.5 s).
//
// Invariants:
// - A drag that is refused (used up, flying home, gated out, already
//   dragging, another finger) changes nothing, and never stops a running
//   snap, pour or fly home: those routines are what open the gate again.
// - A fly home, once started, runs to its end; only it clears bMovingBack.
// - Only the finger that began the drag moves or ends it.
// - Deactivated mid-flight (its routines end), the item lands home at once
//   and is draggable when it comes back.
//
// Scene file:
//   {"type": "DragItem", "ItemNo": 1, "testDistance": 1.5,
//    "animationType": "PitcherFillMold", "animator": "Pitcher/Anim",
//    "bTestOnlyOnEndDrag": true, "Shadow": "Canvas/PitcherShadow",
//    "TargetPoint": ["Mold/C1", "Mold/C2"]}
#include <string>
#include <vector>
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/ui/event_system.h"

namespace eng {
class Animator;
class Image;
}  // namespace eng

class DragItem : public eng::Component,
                 public eng::IBeginDragHandler,
                 public eng::IDragHandler,
                 public eng::IEndDragHandler {
 public:
  ENG_COMPONENT(DragItem)

  // Drag gate shared by every item: >= 0 lets only the item with that ItemNo
  // begin a drag; -1 lets every item drag.
  static int OneItemEnabledNo;

  // Speeds of the fixed-step motions (progress per second) and limits.
  static constexpr float kSnapRate = 3.0f;
  static constexpr float kMoveBackRate = 2.0f;
  static constexpr float kFollowGain = 10.0f;    // lerp factor per second while dragged
  static constexpr float kTopLimit = 3.7f;       // world height the top edge never passes
  static constexpr float kTestRepeat = 0.1f;     // seconds between target tests while dragged
  static constexpr float kSetUpDelay = 0.1f;
  static inline const eng::Vec3 kMoldSnapScale{0.7f, 0.35f, 1.0f};

  int ItemNo = 0;
  eng::Vec3 StartPosition{};
  bool bIskoriscen = false;  // used up
  bool bDrag = false;
  eng::Vec3 diffPos{};
  float testDistance = 1.5f;
  eng::Animator* animator = nullptr;
  std::string animationType;
  eng::Transform* ParentOld = nullptr;
  eng::Transform* DragItemParent = nullptr;
  eng::Transform* TestPoint = nullptr;
  std::vector<eng::Transform*> TargetPoint;  // a filled cavity is cleared to null
  int targetPointIndex = -1;
  bool bTestOnlyOnEndDrag = true;
  eng::Image* Shadow = nullptr;
  bool bShowShadow = false;
  eng::Transform* TopLimitMove = nullptr;
  bool bMovingBack = false;
  bool appFoucs = true;

  void Awake() override;
  void Update() override;
  void OnDisable() override;
  void OnApplicationFocus(bool focus) override;

  void OnBeginDrag(eng::PointerEventData& e) override;
  void OnDrag(eng::PointerEventData& e) override;
  void OnEndDrag(eng::PointerEventData& e) override;

  void TestTarget();
  eng::Routine SnapToTarget(eng::GameObject* target);
  void PitcherFillMold();
  eng::Routine WPitcherFillMold();
  void AnimationFinished();
  void StartMoveBack();
  eng::Routine MoveBack();
  eng::Routine HideShadow();

  // True once the set-up (0.1 s after creation) has found the drag layer;
  // drags before that are ignored.
  bool isSetUp() const { return setUp_; }

  static void Describe(eng::ClassBuilder<DragItem>& c);

 private:
  eng::Routine SetUp();
  bool IsPitcher() const { return animationType == "PitcherFillMold"; }
  bool IsMold() const { return animationType == "Mold"; }
  bool IsDragPointer(const eng::PointerEventData& e) const { return bDrag && e.pointerId == dragPointer_; }
  void SnapWaterFull();
  static void StopTutorial();

  bool setUp_ = false;
  int dragPointer_ = 0;
  eng::PointerEventData* pointer_ = nullptr;  // valid while its pointer is down (bDrag)
  eng::Transform* filling_ = nullptr;         // the water picture WPitcherFillMold grows
};
