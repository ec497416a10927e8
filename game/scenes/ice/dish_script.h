#pragma once
// DishScript: an ingredient dish of the mixing scene (fruit pieces or ice
// cubes). Dragged over the blender it snaps into the pouring position,
// tips its pieces into the jar (the pieces are dynamic rigid bodies that
// fall, hit the blender's walls and settle), flies home and reports
// "DishUsed" with 0 (fruit dish) or 1 (ice dish) to the main camera's object
// (a receiver is required). Each dish pours once.
// How it runs (phases, timings, the scene file): dish_script.cpp.
#include <string>
#include <vector>
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/ui/event_system.h"

namespace eng {
class Animator;
class Collider2D;
class Image;
}  // namespace eng

class DishScript : public eng::Component,
                   public eng::IBeginDragHandler,
                   public eng::IDragHandler,
                   public eng::IEndDragHandler {
 public:
  ENG_COMPONENT(DishScript)

  static constexpr float kSnapRate = 2.0f;       // progress per second of fixed steps
  static constexpr float kMoveBackRate = 2.0f;
  static constexpr float kFollowGain = 10.0f;
  static constexpr float kTopLimit = 2.4f;       // world height the dragged dish never passes
  static constexpr float kBlenderHeight = 0.5f;  // pieces below it belong to the blender
  static constexpr float kPourSeconds = 4.0f;
  static constexpr float kReportDelay = 1.0f;    // after the fly home began
  static constexpr float kSetUpDelay = 0.3f;

  // Some dish is pouring or flying home from pouring.
  static bool bAnimationActive;

  bool bFruit = false;
  eng::Collider2D* colliderDish = nullptr;
  std::vector<eng::Collider2D*> collidersDishContent;
  std::vector<std::string> fruitsSprites;  // sprite names by flavour - 1
  std::vector<std::string> iceSprites;     // sprite names by mould index
  std::string genericFruitSprite;          // tinted stand-in for missing fruit art
  std::string genericIceSprite;            // stand-in for missing ice art
  eng::Transform* BlenderParent = nullptr;
  eng::Transform* SnapPosition = nullptr;
  eng::Transform* TestPoint = nullptr;
  float testDistance = 1.0f;
  eng::Transform* ActiveItemHolder = nullptr;
  eng::Image* Shadow = nullptr;
  eng::Animator* animDish = nullptr;
  eng::Vec3 StartPosition{};
  eng::Transform* DishStartParent = nullptr;
  bool bEnableDrag = true;
  bool bDrag = false;
  eng::Vec3 diffPos{};
  bool bIskoriscen = false;  // used
  bool bTestChangeParent = false;
  bool bMovingBack = false;
  bool appFoucs = true;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDisable() override;
  void OnApplicationFocus(bool focus) override;

  void OnBeginDrag(eng::PointerEventData& e) override;
  void OnDrag(eng::PointerEventData& e) override;
  void OnEndDrag(eng::PointerEventData& e) override;

  void EnableColliders();
  void DisableColliders();
  void DisableRigidbodys();
  void ChangeParent();

  eng::Routine SnapToTarget();
  eng::Routine MoveBack();
  eng::Routine HideShadow();

  static void Describe(eng::ClassBuilder<DishScript>& c);

 private:
  eng::Routine SetUp();
  bool DragAllowed() const { return bEnableDrag && !bAnimationActive && !bIskoriscen; }
  bool IsDragPointer(const eng::PointerEventData& e) const { return bDrag && e.pointerId == dragPointer_; }
  // Starts the snap when the test point is within testDistance (x and y) of
  // the pouring position; run on each pointer move and each dragged frame.
  void TestSnap();
  void ApplyPictures();

  int dragPointer_ = 0;
  eng::PointerEventData* pointer_ = nullptr;  // valid while bDrag
  bool snapping_ = false;   // from the snap until "DishUsed"
  bool holdsLock_ = false;  // this dish set bAnimationActive
};
