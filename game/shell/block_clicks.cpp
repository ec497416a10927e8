/*
 * Switches the blocksRaycasts flag of the scene's "BlockAll" canvas group, at once or after a
 * real-time wait. Both ways end in ApplyBlock, where a release is dropped while a transition
 * loads. The group is cached at wake, and Group() searches again when the reference is empty.
 */
#include "game/shell/block_clicks.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/canvas_group.h"
#include "game/shell/level_transition.h"

eng::Ref<BlockClicks> BlockClicks::instance_;

BlockClicks* BlockClicks::Instance() { return instance_.Get(); }

eng::CanvasGroup* BlockClicks::FindBlockAll() {
  if (!eng::Engine::Exists()) return nullptr;
  eng::GameObject* g = eng::Engine::Get().Find("BlockAll");
  return g ? g->GetComponent<eng::CanvasGroup>() : nullptr;
}

void BlockClicks::ApplyBlock(eng::CanvasGroup* group, bool blockRays) {
  if (!group) return;
  // A scene change keeps input blocked until the next scene is in.
  if (!blockRays && LevelTransition::IsLoading()) return;
  group->SetBlocksRaycasts(blockRays);
}

void BlockClicks::Awake() {
  instance_ = this;
  BlockAll = FindBlockAll();
  if (!BlockAll) LOG_WARNING("BlockClicks: no active object \"BlockAll\" with a CanvasGroup in this scene");
}

void BlockClicks::OnDestroy() {
  // A newer blocker may already have taken instance_ when an old one is destroyed; its entry must
  // stay.
  if (instance_.Get() == this) instance_.Reset();
}

eng::CanvasGroup* BlockClicks::Group() {
  if (!BlockAll) BlockAll = FindBlockAll();
  return BlockAll.Get();
}

void BlockClicks::SetBlockAll(bool blockRays) { ApplyBlock(Group(), blockRays); }

void BlockClicks::SetBlockAllDelay(float time, bool blockRays) {
  CancelBlockAllDelay();
  delay_ = StartCoroutine(DelayedBlock(time, blockRays));
}

void BlockClicks::CancelBlockAllDelay() {
  if (delay_) StopCoroutine(delay_);
  delay_ = {};
}

bool BlockClicks::IsDelayPending() const { return delay_.IsRunning(); }

bool BlockClicks::IsBlocking() const {
  // Reads the cached group without a new search, so a group not found yet counts as not blocking.
  eng::CanvasGroup* g = BlockAll.Get();
  return g && g->blocksRaycasts;
}

eng::Routine BlockClicks::DelayedBlock(float time, bool blockRays) {
  co_await eng::WaitForSecondsRealtime(time);
  // Loading is checked when the wait ends, not when it was scheduled; a refused release is not
  // retried.
  SetBlockAll(blockRays);
}

void BlockClicks::Describe(eng::ClassBuilder<BlockClicks>& c) {
  c.Method("SetBlockAll", &BlockClicks::SetBlockAll);
}
