#pragma once
// Knife: the knife of "CutFruit". Dragged by a finger, it tells the scene
// controller where along the current cut line it should be; the controller
// keeps it on that line (CutFruitScene::MoveKnife).
//
// Follow rule: the knife's height follows the finger's vertical motion from
// the point where it went down on the knife, with a gain of 1.4,
//   y = knife height at grab + 1.4 x (finger height - finger height at press)
// (world units; the drag begins once the finger crossed the drag threshold,
// and that motion counts). Grabbing alone never moves the knife, so a tap
// cannot cut; a downward swipe of line length / 1.4 finishes a cut wherever
// it starts. (The plain rule, 1.4 x finger height + diffPos.y, would jump the
// knife by 0.4 x the finger's height at the grab, so a tap could cut.)
//
// Only the finger that grabbed drives the knife; a second finger's drag is
// ignored, and a drag cut off (finger off screen, focus lost) ends as a
// release. bEnableDrag (class-wide) is switched by the scene: drags that
// begin while it is off move nothing for their whole length.
//
// The touch area is the knife's own Image and every child that takes
// touches (the scene gives it a large transparent "GrabArea" so a finger
// anywhere near the knife takes it).
//
// Scene file: {"type": "Knife"}  (cfs is found on the main camera's object).
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/ui/event_system.h"

class CutFruitScene;

class Knife : public eng::Component,
              public eng::IBeginDragHandler,
              public eng::IDragHandler,
              public eng::IEndDragHandler {
 public:
  ENG_COMPONENT(Knife)

  static constexpr float kGain = 1.4f;  // knife motion per unit of finger motion

  // The scene switches it; initially false.
  static bool bEnableDrag;

  CutFruitScene* cfs = nullptr;
  eng::Vec3 diffPos{};  // knife position - finger world position at the drag's begin
  bool bDrag = false;

  void Start() override;
  void OnDisable() override;

  void OnBeginDrag(eng::PointerEventData& e) override;
  void OnDrag(eng::PointerEventData& e) override;
  void OnEndDrag(eng::PointerEventData& e) override;

  // The height MoveKnife is told for a finger at world height fingerY.
  float FollowHeight(float fingerY) const;

  static void Describe(eng::ClassBuilder<Knife>& c);

 private:
  float grabFingerY_ = 0.0f;  // world height of the press
  float grabKnifeY_ = 0.0f;   // knife height at the drag's begin
  int pointerId_ = 0;
};
