#pragma once
// AnimationEvents: the receiver of animation events. Clips can only call
// methods on the animated object's components; this one sits there and
// forwards each event to where it is handled.
//
//   AnimEventHideSceneAnimStarted   LevelTransition::Instance() (does nothing)
//   AnimEventShowSceneAnimFinished  LevelTransition::Instance() (hides the cover)
//   CleaningAnimationFinished       "CleaningAnimationFinished" to the parent (no receiver needed)
//   StartParticles                  plays the first ParticleSystem here or below
//   SelectFlavorBGZoomInFinished    "FillSlushContainer" to the main camera
//   SelectFlavorBGZoomOutFinished   "SelectFlavorBGZoomOutFinished" to the main camera
//   FlavorContainerStartFilling     plays SoundManager's FillFlavor
//   FlavorContainerEndFilling       stops it
//   FlavorContainerOpened           nothing
//   FillSlushFlavorFinished         "FillSlushContainerFinished" to the main camera
//   PitcherFinishFillingWaterToMold nothing
//   PitcherStarFillingWaterToMold   "PitcherFillMold" to the parent (its DragItem)
//   PitcherAnimEnd                  "AnimationFinished" to the parent (its DragItem)
// Messages to the main camera and to the pitcher's parent require a
// receiver (a missing one logs an error line).
//
// Scene file: {"type": "AnimationEvents"}
#include "engine/core/component.h"

class AnimationEvents : public eng::Component {
 public:
  ENG_COMPONENT(AnimationEvents)

  void AnimEventHideSceneAnimStarted();
  void AnimEventShowSceneAnimFinished();
  void CleaningAnimationFinished();
  void StartParticles();
  void SelectFlavorBGZoomInFinished();
  void SelectFlavorBGZoomOutFinished();
  void FlavorContainerStartFilling();
  void FlavorContainerEndFilling();
  void FlavorContainerOpened() {}
  void FillSlushFlavorFinished();
  void PitcherFinishFillingWaterToMold() {}
  void PitcherStarFillingWaterToMold();
  void PitcherAnimEnd();

  // The object carrying the scene controller: the main camera's object.
  static eng::GameObject* MainCameraObject();

  static void Describe(eng::ClassBuilder<AnimationEvents>& c);

 private:
  void SendToMainCamera(const char* method);
  void SendToParent(const char* method, bool required);
};
