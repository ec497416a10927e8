#pragma once
// Tutorial: the animated hand that demonstrates a scene's next action, a tap
// on a spot or a press-and-slide, by hint number; a finished hint repeats
// after idle time until the scene stops it. Lives and dies with its scene.
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace eng {
class Animator;
class CanvasGroup;
}  // namespace eng

class Tutorial : public eng::Component {
 public:
  ENG_COMPONENT(Tutorial)
  static Tutorial* Instance;

  eng::Animator* animTutorial = nullptr;        // states "default", "pointerDown", "pointerTap"
  eng::Animator* animTutorialHolder = nullptr;  // states "ShowTutorial", "HideTutorial"; carries a CanvasGroup
  int phase = -1;
  std::vector<eng::Transform*> tutStartPos;     // per hint: start position (world) and scale (local)
  std::vector<eng::Transform*> tutEndPos;       // per hint: where a move ends (world)
  bool bActive = false;
  float repeatTime = 3.0f;
  float lefttTimeToRepeat = 0.0f;
  std::string lastTutorial;                     // "MoveToPosition", "TapOnPosition", "MoveRepeating" or ""
  eng::Vec3 RepStartPosition{};

  // Slide speed: the hint parameter grows this much per second of fixed steps.
  static constexpr float kSlideRate = 1.3f;
  static constexpr float kRepeatCheck = 0.5f;

  void Awake() override;
  void OnDestroy() override;

  void ShowTutorial(int _phase);
  void StopTutorial();
  void ShowPointerAndMoveToPosition(int tutorialPhase, float delay = 0.0f);
  void ShowPointerAndTapOnPosition(int tutorialPhase, float delay = 0.0f);
  void ShowPointerAndMoveRepeating(int tutorialPhase, float dly);
  void ShowPointerAndMoveRepeating(int tutorialPhase, eng::Vec3 StartPosition, float dly);
  void ShowPointer();
  void HidePointer();
  void SwitchState();
  void RepeatTutorial();

  static void Describe(eng::ClassBuilder<Tutorial>& c);

 private:
  // What every hint start does first.
  void BeginHint(int tutorialPhase);
  eng::Routine CShowPointerAndMoveToPosition(float delay);
  eng::Routine CShowPointerAndTapOnPosition(float delay);
  eng::Routine CShowPointerAndMoveRepeating(eng::Vec3 StartPosition, float delay);
  eng::Routine Prelude(float delay);
  eng::Routine Slide(eng::Vec3 from, eng::Vec3 to, bool backwards);
  eng::Routine Finish(const char* kind);
  void ShowHandAt(eng::Vec3 position);
  eng::Transform* StartNode() const;
  eng::Transform* EndNode() const;
  eng::Transform* Hand() const;
  eng::CanvasGroup* HolderGroup() const;
  void StopRunningHint();
  eng::RoutineHandle hint_;
};
