#pragma once
// Straw: the straw step of the slush decoration scene. The player picks one
// of five straws ("Straw1".."Straw5", each a UI image with a 2D collider and
// a first child marking its tip) and drags it over the cup; once the tip is
// close enough to `TargetPoint` the straw snaps into the cup (`strawCup`)
// and GameData::strawImgIndex records which one (0..4). Dropped anywhere
// else it flies back to its slot.
//
// The component sits on the drag copy, a UI image that stands in for the
// picked straw while it is dragged, snaps or flies back; the copy is hidden
// by disabling its image, never by deactivating it (its routines run on it).
// `testPoint` and `TopLimitMove` are children of the copy.
//
// Units: world units; the snap and the fly-back step on the fixed (physics)
// clock, 0.02 s a step:
//   snap      0.5 s flying to the cup, then the cup straw shows with a splash
//             and the straw sound; at 1 s the Next button shows and the
//             index is stored; picking opens again 1.1 s after that.
//   fly-back  progress 4 per second (0.25 s), after the end of the frame.
//   target    |tip x - target x| < 0.3, whatever the height, tested at the
//             pick and every 0.1 s while dragged. The content keeps every
//             straw's slot beside the cup, out of that reach on every screen
//             shape, so a pick never snaps and a straw on its way reaches
//             the target only over the cup.
//   drag      the copy eases to pointer + grab offset by frame time x 10;
//             the `TopLimitMove` marker never goes above world height 3.7.
//
// Invariants:
// - Nothing is picked while `bEnabled` is false, a snap (`bIskoriscen`) or a
//   fly-back (`bMovingBack`) runs, a pop-up is open, or the scene's input
//   blocker blocks (the straw reads raw input, which the blocker's image
//   cannot stop by itself).
// - Only colliders on objects named exactly "Straw1".."Straw5" are picked,
//   so strawImgIndex is always 0..4.
// - A release during a snap does not stop it; a second fly-back request
//   while one runs is ignored.
// - Focus coming back while a straw is dragged ends the drag with a fly-back
//   (the release may have happened while the app was away).
//
// Scene file:
//   {"type": "Straw", "strawCup": "Canvas/Cup/StrawCup",
//    "testPoint": "Canvas/StrawDrag/TestPoint", "TargetPoint": "Canvas/Cup/Target",
//    "ButtonNext": "Canvas/ButtonNext", "animSplashCup": "Canvas/Cup/Splash",
//    "TopLimitMove": "Canvas/StrawDrag/Top", "bEnabled": false}
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace eng {
class Animator;
class Image;
class RectTransform;
}  // namespace eng

class Straw : public eng::Component {
 public:
  ENG_COMPONENT(Straw)

  static constexpr int kStrawCount = 5;
  static constexpr float kSnapDistance = 0.3f;   // world units, horizontal
  static constexpr float kTestRepeat = 0.1f;     // seconds between target tests while dragged
  static constexpr float kFollowGain = 10.0f;    // lerp factor per second while dragged
  static constexpr float kTopLimit = 3.7f;       // world height the top marker never passes
  static constexpr float kSnapFlight = 0.5f;     // seconds of flight into the cup
  static constexpr float kSnapLength = 1.0f;     // seconds from the snap's start to the landing
  static constexpr float kSnapCoolDown = 1.1f;   // seconds after landing before picking opens
  static constexpr float kMoveBackRate = 4.0f;   // fly-back progress per second

  eng::RectTransform* strawCup = nullptr;
  eng::Transform* testPoint = nullptr;
  eng::Transform* TargetPoint = nullptr;
  eng::GameObject* ButtonNext = nullptr;
  eng::Animator* animSplashCup = nullptr;
  eng::Transform* TopLimitMove = nullptr;
  bool bEnabled = false;

  eng::Image* strawCupImg = nullptr;
  eng::Image* image = nullptr;
  eng::RectTransform* rectTransform = nullptr;
  eng::Ref<eng::RectTransform> strawOriginal;
  bool bDrag = false;
  eng::Vec3 diffPos{};
  bool bIskoriscen = false;  // a snap runs (until 1.1 s after landing)
  bool bMovingBack = false;
  bool bStarwInCup = false;
  bool appFoucs = true;

  void Start() override;
  void Update() override;
  void OnApplicationFocus(bool hasFocus) override;

  void TestTarget();
  eng::Routine SnapToTarget();
  eng::Routine MoveBack();

  // 1..5 for "Straw1".."Straw5", 0 for any other name.
  static int StrawNumber(std::string_view name);

  static void Describe(eng::ClassBuilder<Straw>& c);

 private:
  bool Pick();
  void StartMoveBack();
  static eng::Image* ImageOf(eng::RectTransform* rt);
};
