#pragma once
// Straw: the straw step of the slush decoration scene. The player picks one
// of five straws ("Straw1".."Straw5", each a UI image with a 2D collider and
// a first child marking its tip) and drags it over the cup; once the tip is
// close enough to `TargetPoint` the straw snaps into the cup (`strawCup`)
// and GameData::strawImgIndex records which one (0..4). Dropped anywhere
// else it flies back to its slot.
// How it runs (phases, timings, the scene file): straw.cpp.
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
