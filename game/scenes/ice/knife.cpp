/*
 * Turns one finger's drag into a height for the knife: the begin records where finger and knife
 * were, and each later move hands FollowHeight's result to CutFruitScene, which does the moving.
 */
#include "game/scenes/ice/knife.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas.h"
#include "game/scenes/ice/cut_fruit_scene.h"

bool Knife::bEnableDrag = false;

void Knife::Describe(eng::ClassBuilder<Knife>&) {}

void Knife::Start() {
  eng::Camera* cam = eng::Camera::Main();
  cfs = cam ? cam->gameObject()->GetComponent<CutFruitScene>() : nullptr;
  if (!cfs) cfs = eng::Engine::Get().FindObjectOfType<CutFruitScene>();
  if (!cfs) LOG_ERROR("Knife on \"" << gameObject()->Path() << "\": no CutFruitScene on the main camera; it cuts nothing");
}

void Knife::OnDisable() { bDrag = false; }

// Knife at 2.0, finger pressed at 1.0 and now at 0.5: 2.0 + 1.4 x (0.5 - 1.0) = 1.3.
float Knife::FollowHeight(float fingerY) const {
  return grabKnifeY_ + kGain * (fingerY - grabFingerY_);
}

void Knife::OnBeginDrag(eng::PointerEventData& e) {
  if (bDrag && e.pointerId != pointerId_) return;  // a second finger: the first one keeps the knife
  if (!bEnableDrag) {
    bDrag = false;
    return;
  }
  const eng::Vec2 w = e.worldPosition();
  diffPos = transform().position() - eng::Vec3{w.x, w.y, 0.0f};
  // The finger touched the knife where it went down; the drag threshold it
  // crossed since then counts as motion too.
  grabFingerY_ = eng::ui::ScreenToWorld(e.pressPosition).y;
  grabKnifeY_ = transform().position().y;
  pointerId_ = e.pointerId;
  bDrag = true;
}

void Knife::OnDrag(eng::PointerEventData& e) {
  if (e.pointerId != pointerId_) return;
  // Switching the flag off ends the drag for good: turning it on again does not resume it, as only
  // OnBeginDrag sets bDrag.
  if (!bEnableDrag) {
    bDrag = false;
    return;
  }
  if (bDrag && cfs) cfs->MoveKnife(FollowHeight(e.worldPosition().y));
}

void Knife::OnEndDrag(eng::PointerEventData& e) {
  if (e.pointerId == pointerId_) bDrag = false;
}
