/*
 * Lets a finger drag one sticker on the cup through the physics engine. An idle sticker is a
 * kinematic trigger; a drag makes it a solid dynamic body, and ending the drag turns it back. Drag
 * events only store a target in destintaion, and Update steers the body towards it with a
 * velocity. The linked DecorationTransform is told to follow on each step and once more at the
 * end.
 */
#include "game/scenes/cup_decoration/decoration.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "game/scenes/cup_decoration/decoration_transform.h"
#include "game/shell/menu_manager.h"

// Shared by all stickers, so clearing it keeps every one of them from starting a drag.
bool Decoration::bEnableDrag = true;

void Decoration::Describe(eng::ClassBuilder<Decoration>& c) {
  c.Field("sens", &Decoration::sens);
  c.Method("DeactivateDecoration", &Decoration::DeactivateDecoration);
}

void Decoration::Awake() {
  body_ = GetComponent<eng::Rigidbody2D>();
  collider_ = GetComponent<eng::Collider2D>();
  if (!body_ || !collider_)
    LOG_ERROR("Decoration on \"" << gameObject()->Path() << "\": needs a Rigidbody2D and a Collider2D on its object;"
                                 << " it will not move");
  // Placed idle whatever the template said: an idle sticker blocks nothing.
  if (collider_) {
    collider_->isTrigger = true;
    collider_->Refresh();
  }
  if (body_) {
    body_->SetGravityScale(0.0f);
    body_->SetFreezeRotation(true);
    body_->SetBodyType(eng::BodyType::Kinematic);
    body_->SetVelocity({0, 0});
  }
  // The target starts at the sticker's own position, so there is no distance to cover before the
  // first drag.
  destintaion = transform().position();
}

void Decoration::Start() {
  if (transform().Find("Picture")) StartCoroutine(PopIn(), "PopIn");
}

eng::Routine Decoration::PopIn() {
  eng::Transform* picture = transform().Find("Picture");
  float t = 0.0f;
  while (t < kPopSeconds) {
    if (!picture) co_return;
    // An overshooting ease-out: from kPopStartScale up past 1 and back.
    const float u = t / kPopSeconds;
    // At u = 0 this is 1 - 2.7 + 1.7 = 0, giving kPopStartScale; at u = 0.5 it is about 1.09, past
    // full size; at u = 1 it is exactly 1.
    const float back = 1.0f + 2.7f * std::pow(u - 1.0f, 3.0f) + 1.7f * std::pow(u - 1.0f, 2.0f);
    const float s = kPopStartScale + (1.0f - kPopStartScale) * back;
    picture->SetLocalScale({s, s, 1.0f});
    co_await eng::NextFrame();
    t += eng::Time().deltaTime;
    // Looked up again after each wait, because the child may have been removed in the meantime.
    picture = transform().Find("Picture");
  }
  // The loop ends at a time that rarely hits u = 1 exactly, so the final scale is set outright.
  if (picture) picture->SetLocalScale({1.0f, 1.0f, 1.0f});
}

eng::Vec2 Decoration::Size() const {
  if (const eng::RectTransform* rt = GetComponent<eng::RectTransform>()) return rt->sizeDelta;
  return {};
}

void Decoration::SetSize(eng::Vec2 size) {
  if (eng::RectTransform* rt = GetComponent<eng::RectTransform>()) {
    rt->sizeDelta = size;
    rt->ApplyLayoutInParent();
  }
  // The collider follows the drawn size, so touch and collision match the picture. Other collider
  // shapes are left alone.
  if (auto* box = dynamic_cast<eng::BoxCollider2D*>(collider_)) {
    box->size = size;
    box->Refresh();
  }
}

// [SECTION] Drag

void Decoration::OnBeginDrag(eng::PointerEventData& e) {
  // The dragging_ test keeps a second finger from taking over a sticker already held.
  if (!bEnableDrag || !decorationTransform || !body_ || !collider_ || dragging_) return;
  // A pop-up's own panel normally takes the touch; this also holds where it
  // leaves the sticker uncovered.
  if (!MenuManager::activeMenu.empty()) return;
  dragging_ = true;
  dragPointer_ = e.pointerId;
  // Taken from where the finger went down, not where the drag threshold
  // was crossed: otherwise the sticker would trail the finger by the
  // threshold's distance for the whole drag.
  const eng::Vec2 w = eng::ui::ScreenToWorld(e.pressPosition);
  const eng::Vec3 p = transform().position();
  // Keeps the grabbed point under the finger: pressed at x = 2.0 on a sticker at 1.5, the offset
  // is 0.5, and a finger at 3.0 gives a target of 2.5.
  dragOffset = {w.x - p.x, w.y - p.y, 0.0f};
  body_->WakeUp();
  collider_->isTrigger = false;
  collider_->Refresh();
  body_->SetBodyType(eng::BodyType::Dynamic);
  body_->WakeUp();
}

void Decoration::OnDrag(eng::PointerEventData& e) {
  if (!dragging_ || e.pointerId != dragPointer_) return;
  if (e.delta.x == 0.0f && e.delta.y == 0.0f) return;
  if (!decorationTransform || decorationTransform->bDecorationTransformButtonDown) return;
  const eng::Vec2 w = e.worldPosition();
  bMove = true;
  destintaion = {w.x - dragOffset.x, w.y - dragOffset.y, 0.0f};
}

void Decoration::OnEndDrag(eng::PointerEventData& e) {
  if (!dragging_ || e.pointerId != dragPointer_) return;
  DeactivateDecoration();
}

void Decoration::Update() {
  if (!bMove || !body_) return;
  const eng::Vec3 p = transform().position();
  // Speed grows with the distance left, so the sticker slows down as it nears the target.
  eng::Vec2 v{(destintaion.x - p.x) * sens, (destintaion.y - p.y) * sens};
  const float len = v.Length();
  // Scales both axes alike, which keeps the direction: at twice kMaxSpeed the vector is halved. A
  // zero length never reaches the division.
  if (len > kMaxSpeed) v = v * (kMaxSpeed / len);
  body_->SetVelocity(v);
  if (decorationTransform) decorationTransform->FollowDecoration();
}

void Decoration::DeactivateDecoration() {
  dragging_ = false;
  bMove = false;
  if (body_) {
    // A kinematic body keeps its velocity: zero it, or the idle sticker drifts.
    body_->SetVelocity({0, 0});
    body_->Sleep();
    body_->SetBodyType(eng::BodyType::Kinematic);
  }
  if (collider_) {
    collider_->isTrigger = true;
    collider_->Refresh();
  }
  // Drops the old target, so the next drag does not begin by heading for it.
  destintaion = transform().position();
  if (decorationTransform) decorationTransform->FollowDecoration();
}
