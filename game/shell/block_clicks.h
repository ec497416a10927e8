#pragma once
// BlockClicks: the full-screen input blocker of the current scene.
//
// The blocker is the CanvasGroup of the object "BlockAll" (in the content
// "Canvas/BlockAll": the last child of the scene's canvas, stretched over the
// whole screen, with a transparent Image that takes touches). Its
// blocksRaycasts flag is the blocking flag: while it is set the image
// swallows every touch; while it is clear touches pass through it.
// BlockClicks, every Menu and the MenuManager drive that one flag.
//
// Timing: SetBlockAllDelay waits in real time (it runs while the time scale
// is 0). A newer delayed change replaces an older one; SetBlockAll leaves a
// pending delayed change in place (it still applies when due).
//
// Invariant kept for scene changes: from a transition's request until the
// next scene is in (LevelTransition::IsLoading), a release is refused, so no
// earlier delayed release or window event reopens input under the cover.
//
// Scene file (on any object of the scene; "BlockAll" is found by name):
//   {"type": "BlockClicks"}
#include "engine/core/component.h"
#include "engine/core/object.h"

namespace eng {
class CanvasGroup;
}

class BlockClicks : public eng::Component {
 public:
  ENG_COMPONENT(BlockClicks)

  // The most recently woken blocker that is still alive, or nullptr.
  static BlockClicks* Instance();

  // The blocker's canvas group (found by the name "BlockAll").
  eng::Ref<eng::CanvasGroup> BlockAll;

  void Awake() override;
  void OnDestroy() override;

  // Sets or clears the blocking flag now.
  void SetBlockAll(bool blockRays);
  // Cancels an earlier delayed change, then sets the flag to blockRays after
  // `time` real seconds.
  void SetBlockAllDelay(float time, bool blockRays);
  // Cancels a pending delayed change (the transition's block does this).
  void CancelBlockAllDelay();
  bool IsDelayPending() const;
  // True while the flag is set.
  bool IsBlocking() const;

  // Sets the flag of a blocker's canvas group, refusing a release while a
  // scene transition is loading. Menus use it for their own changes.
  static void ApplyBlock(eng::CanvasGroup* group, bool blockRays);
  // The canvas group of the active object named "BlockAll", or nullptr.
  static eng::CanvasGroup* FindBlockAll();

  static void Describe(eng::ClassBuilder<BlockClicks>& c);

 private:
  eng::CanvasGroup* Group();
  eng::Routine DelayedBlock(float time, bool blockRays);

  static eng::Ref<BlockClicks> instance_;
  eng::RoutineHandle delay_;
};
