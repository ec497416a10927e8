#include "game/scenes/cup_decoration/decoration_transform.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "game/scenes/cup_decoration/decoration.h"
#include "game/shell/menu_manager.h"
#include "game/shell/sound_manager.h"

// Selection (pointer-down frames, while bMoveDecoratins):
// - a pop-up is open (MenuManager::activeMenu not empty): hide, nothing else;
// - a handle collider (layer "DecorationTransform") within kQueryRadius of
//   the pointer, while the tool is shown: the handle's own event does the work;
// - no sticker collider (layer "Decoration") there: hide, selection kept;
// - the selected sticker is among them: it stays selected even where others
//   overlap it;
// - else the one drawn on top (last among StickersHolder's children) becomes
//   selected: world z -1 (the old one back to 0), drawn last, the frame
//   turned to it and sized to it plus offsetSizeDelta.
//
// Scale drag: rotation = angle from the pointer to the centre - 135 degrees
// (unrotated with the handle straight down-right), frame side =
// WorldToCanvasPercent x distance clamped to [kMinFrameSize, kMaxFrameSize]
// canvas units; the sticker gets frame - offsetSizeDelta (square) and the
// frame's rotation. Ignored until the tool is fully shown.
//
// Fades of the canvas group, per frame of game time after one end-of-frame
// wait: in at kFadeInRate per second (about 0.25 s, interactable only once
// alpha is 1), out at kFadeOutRate per second (about 0.33 s, not
// interactable at once). A new show or hide cancels the running fade.
//
// Scene file:
//   {"name": "DecorationTransform", "components": [RectTransform, CanvasGroup,
//      {"type": "DecorationTransform", "BoxImage": "Canvas/DecorationTransform/Box",
//       "ButtonScale": ".../Box/ButtonScale", "ButtonDelete": ".../Box/ButtonDelete",
//       "ButtonCheck": ".../Box/ButtonCheck", "StickersHolder": "Canvas/Cup/StickersHolder"}]}
//   ButtonScale: Image + BoxCollider2D (layer "DecorationTransform") + EventTrigger
//   binding pointerDown/drag to ButtonScale_PointerDown/ButtonScale_PointerDrag
//   with "eventArg"; ButtonDelete/ButtonCheck: Button onClick to
//   ButtonDeleteClicked/ButtonCheckClicked. The frame image itself must not
//   take touches (raycastTarget false) so drags reach the sticker below.

void DecorationTransform::Describe(eng::ClassBuilder<DecorationTransform>& c) {
  c.Field("BoxImage", &DecorationTransform::BoxImage);
  c.Field("ButtonScale", &DecorationTransform::ButtonScale);
  c.Field("ButtonDelete", &DecorationTransform::ButtonDelete);
  c.Field("ButtonCheck", &DecorationTransform::ButtonCheck);
  c.Field("StickersHolder", &DecorationTransform::StickersHolder);
  c.Field("offsetSizeDelta", &DecorationTransform::offsetSizeDelta);
  c.Field("posOffset", &DecorationTransform::posOffset);
  c.Field("bMoveDecoratins", &DecorationTransform::bMoveDecoratins);
  c.Method("ShowDecorationTransformTool", &DecorationTransform::ShowDecorationTransformTool);
  c.Method("HideDecorationTransformTool", &DecorationTransform::HideDecorationTransformTool);
  c.Method("ResetDecorationTransform", &DecorationTransform::ResetDecorationTransform);
  c.Method("ButtonScale_PointerDown", &DecorationTransform::ButtonScale_PointerDown);
  c.Method("ButtonScale_PointerDrag", &DecorationTransform::ButtonScale_PointerDrag);
  c.Method("ButtonDeleteClicked", &DecorationTransform::ButtonDeleteClicked);
  c.Method("ButtonCheckClicked", &DecorationTransform::ButtonCheckClicked);
}

// [SECTION] Set-up

void DecorationTransform::Awake() {
  canvasGroup = GetComponent<eng::CanvasGroup>();
  if (!canvasGroup)
    LOG_ERROR("DecorationTransform on \"" << gameObject()->Path() << "\": no CanvasGroup; the tool cannot fade");
  if (!BoxImage) LOG_ERROR("DecorationTransform on \"" << gameObject()->Path() << "\": BoxImage not set");
  // The frame's authored size has to be read before the first SetFrame overwrites it;
  // ResetDecorationTransform goes back to it.
  if (BoxImage)
    if (eng::RectTransform* rt = BoxImage->GetComponent<eng::RectTransform>()) startSizeDelta = rt->sizeDelta;
  if (canvasGroup) {
    canvasGroup->SetAlpha(0.0f);
    canvasGroup->SetInteractable(false);
    canvasGroup->SetBlocksRaycasts(false);  // a hidden tool takes no touches from the stickers below
  }
}

void DecorationTransform::Start() {
  // The handle's world position is measured just below, so the layout must be settled first.
  if (eng::RectTransform* rt = GetComponent<eng::RectTransform>()) rt->LayoutNow();
  if (BoxImage && ButtonScale) {
    eng::RectTransform* box = BoxImage->GetComponent<eng::RectTransform>();
    const float dx = ButtonScale->transform().position().x - BoxImage->transform().position().x;
    if (box && std::abs(dx) > 1e-5f) {
      // Half the width times 1.41 is about the distance from centre to corner in canvas units.
      // With a frame 200 wide and dx = 1 the factor is 141; the corner is then 1.414 world units
      // away, and 141 x 1.414 gives about 199, the frame's side again.
      WorldToCanvasPercent = box->sizeDelta.x * 0.5f * kCornerFactor / dx;
    } else {
      LOG_ERROR("DecorationTransform on \"" << gameObject()->Path()
                                            << "\": the scale handle is not beside the frame's centre; scaling by 1");
    }
  }
  bMoveDecoratins = true;
}

// [SECTION] Selection

Decoration* DecorationTransform::Active() const {
  // The object is looked up through the reference on each call, so callers must expect null, both
  // with nothing selected and with an object that has no Decoration.
  eng::GameObject* g = ActiveDecoration.Get();
  return g ? g->GetComponent<Decoration>() : nullptr;
}

void DecorationTransform::Update() {
  const eng::ui::InputState& in = eng::ui::Input();
  // Start sets bMoveDecoratins as its last step. Clearing it later freezes the selection, but the
  // handle methods do not look at it.
  if (!in.wentDown || !bMoveDecoratins) return;
  if (!MenuManager::activeMenu.empty()) {
    HideDecorationTransformTool();
    return;
  }
  const eng::Vec2 p = eng::ui::ScreenToWorld(in.pointerPosition);
  // Hidden handles keep their colliders; only a shown tool's handles count.
  if (shown_ && !eng::OverlapCircle(p, kQueryRadius, eng::PhysicsLayerMask({"DecorationTransform"})).empty()) {
    // Returning here keeps a press on a handle from reaching the sticker query, which could select
    // another sticker or hide the tool under the finger.
    bDecorationTransformButtonDown = true;
    return;
  }
  bDecorationTransformButtonDown = false;
  const std::vector<eng::Collider2D*> hits = eng::OverlapCircle(p, kQueryRadius, eng::PhysicsLayerMask({"Decoration"}));
  Decoration* top = nullptr;
  int topIndex = -1;
  Decoration* active = Active();
  for (eng::Collider2D* c : hits) {
    // The collider may sit on the sticker's own object or elsewhere under its body, so the object
    // that owns the attached body is tried second.
    Decoration* d = c->GetComponent<Decoration>();
    if (!d) {
      eng::Rigidbody2D* b = c->attachedRigidbody();
      d = b ? b->GetComponent<Decoration>() : nullptr;
    }
    if (!d) continue;
    // This leaves depth, drawing order and frame untouched; showing again moves the tool back over
    // the sticker and fades it in if it was hidden.
    if (d == active) {
      Link(d);
      ShowDecorationTransformTool();
      return;
    }
    // The query lists colliders oldest first, not in drawing order: the one a
    // child sees on top is the last child of the holder.
    const eng::Transform& t = d->transform();
    // Stickers outside the holder count as index 0, and on a tie the first one found stays. With
    // siblings 2, 5 and 3 under the pointer, 5 wins.
    const int index = (StickersHolder && t.parent() == StickersHolder) ? t.GetSiblingIndex() : 0;
    if (!top || index > topIndex) {
      top = d;
      topIndex = index;
    }
  }
  if (!top) {
    HideDecorationTransformTool();
    return;
  }
  Select(top);
}

void DecorationTransform::Select(Decoration* d) {
  // The old sticker is put back before ActiveDecoration is overwritten, because Active() could not
  // find it afterwards.
  if (Decoration* old = Active()) {
    eng::Vec3 q = old->transform().position();
    old->transform().SetPosition({q.x, q.y, 0.0f});
    Unlink(old);
  }
  ActiveDecoration = d->gameObject();
  eng::Vec3 q = d->transform().position();
  d->transform().SetPosition({q.x, q.y, -1.0f});
  // Being last among its siblings also makes this sticker win the index comparison in Update once
  // another one has been selected and hit tests overlap, until something is raised above it.
  d->transform().SetAsLastSibling();
  // With the default offset a 200 x 200 sticker gets a 220 x 220 frame. The scale drag subtracts
  // the same offset, so the two stay matched.
  SetFrame(d->Size() + offsetSizeDelta, d->transform().rotation());
  Link(d);
  ShowDecorationTransformTool();
}

void DecorationTransform::Link(Decoration* d) {
  if (d) d->decorationTransform = this;
}

void DecorationTransform::Unlink(Decoration* d) {
  // The owner is compared first, so a sticker linked to a different tool keeps its link.
  if (d && d->decorationTransform == this) d->decorationTransform = nullptr;
}

// [SECTION] Frame

void DecorationTransform::SetFrame(eng::Vec2 size, float rotation) {
  if (!BoxImage) return;
  if (eng::RectTransform* rt = BoxImage->GetComponent<eng::RectTransform>()) {
    rt->sizeDelta = size;
    rt->ApplyLayoutInParent();
    // Handles sit at the frame's corners: place them for the new size now,
    // not at the next layout pass, so queries this frame see them there.
    for (int i = 0; i < rt->transform().childCount(); ++i)
      if (auto* child = rt->transform().GetChild(i)->gameObject()->GetComponent<eng::RectTransform>())
        child->ApplyLayoutInParent();
  }
  // The turn goes on the box and not on the tool's root, which FollowDecoration only moves. The
  // delete handle turns with its parent, so it is straightened after this.
  BoxImage->transform().SetLocalRotation(rotation);
  KeepDeleteUpright();
}

void DecorationTransform::KeepDeleteUpright() {
  // This sets the world rotation: under a frame turned by 30 degrees the handle ends up at -30
  // locally.
  if (ButtonDelete) ButtonDelete->transform().SetRotation(0.0f);
}

float DecorationTransform::frameRotation() const { return BoxImage ? BoxImage->transform().localRotation() : 0.0f; }

eng::Vec2 DecorationTransform::frameSize() const {
  if (BoxImage)
    if (const eng::RectTransform* rt = BoxImage->GetComponent<eng::RectTransform>()) return rt->sizeDelta;
  return {};
}

// Only the frame is reset; the selected sticker keeps its own size and angle.
void DecorationTransform::ResetDecorationTransform() { SetFrame(startSizeDelta, 0.0f); }

void DecorationTransform::FollowDecoration() {
  Decoration* d = Active();
  if (!d) return;
  // The depth is added along with the rest: a sticker raised to z -1 puts the tool at -6 with the
  // default offset.
  transform().SetPosition(d->transform().position() + posOffset);
}

// [SECTION] Show and hide

bool DecorationTransform::interactable() const { return canvasGroup && canvasGroup->interactable; }
float DecorationTransform::alpha() const { return canvasGroup ? canvasGroup->alpha : 0.0f; }

void DecorationTransform::ShowDecorationTransformTool() {
  FollowDecoration();
  // Both fades are stopped before one starts, since two running together would pull alpha in
  // opposite directions.
  StopCoroutine("FadeOut");
  StopCoroutine("FadeIn");
  shown_ = true;
  // Touches are caught from the first frame of the fade, while interactable waits for its end, so
  // an early scale drag is swallowed without effect.
  if (canvasGroup) canvasGroup->SetBlocksRaycasts(true);
  if (gameObject()->activeInHierarchy()) StartCoroutine(FadeIn(), "FadeIn");
}

void DecorationTransform::HideDecorationTransformTool() {
  StopCoroutine("FadeIn");
  StopCoroutine("FadeOut");
  shown_ = false;
  if (canvasGroup) {
    // Both flags drop before the fade begins, so a tool that is still visible no longer reacts.
    canvasGroup->SetInteractable(false);
    canvasGroup->SetBlocksRaycasts(false);
  }
  // On an inactive object no fade starts and alpha keeps its value, though the flags above have
  // already changed.
  if (gameObject()->activeInHierarchy()) StartCoroutine(FadeOut(), "FadeOut");
}

eng::Routine DecorationTransform::FadeIn() {
  co_await eng::WaitForEndOfFrame();
  if (!canvasGroup) co_return;
  // The fade goes on from the current alpha, so one interrupted at 0.5 needs only about 0.125 s
  // more.
  while (canvasGroup->alpha < 1.0f) {
    canvasGroup->SetAlpha(canvasGroup->alpha + kFadeInRate * eng::Time().deltaTime);
    co_await eng::NextFrame();
  }
  // The last step can overshoot, so the end value is set exactly.
  canvasGroup->SetAlpha(1.0f);
  canvasGroup->SetInteractable(true);
}

eng::Routine DecorationTransform::FadeOut() {
  co_await eng::WaitForEndOfFrame();
  if (!canvasGroup) co_return;
  while (canvasGroup->alpha > 0.0f) {
    canvasGroup->SetAlpha(canvasGroup->alpha - kFadeOutRate * eng::Time().deltaTime);
    co_await eng::NextFrame();
  }
  canvasGroup->SetAlpha(0.0f);
}

// [SECTION] Handles

void DecorationTransform::ButtonScale_PointerDown(eng::PointerEventData*) {
  if (SoundManager* s = SoundManager::Instance()) s->Play_ButtonClick();
}

void DecorationTransform::ButtonScale_PointerDrag(eng::PointerEventData* e) {
  if (!e || !interactable()) return;
  // Size and angle come from the finger's absolute position, so an event without movement is
  // dropped before it can change them.
  if (e->delta.x == 0.0f && e->delta.y == 0.0f) return;
  const eng::Vec2 p = e->worldPosition();
  const eng::Vec3 c3 = transform().position();
  const eng::Vec2 c{c3.x, c3.y};
  // A pointer straight right of the centre gives 180 - 135 = 45 degrees. One straight above gives
  // -90 - 135 = -225, which is the same turn as 135.
  const float rotation = std::atan2(c.y - p.y, c.x - p.x) * kRadToDeg - kRotationOffset;
  float s = WorldToCanvasPercent * eng::Vec2::Distance(p, c);
  // With a factor of 141, a finger 3 units away asks for 423 and gets 300. After the default
  // offset the sticker's side therefore stays between 160 and 280.
  if (s > kMaxFrameSize) s = kMaxFrameSize;
  if (s < kMinFrameSize) s = kMinFrameSize;
  SetFrame({s, s}, rotation);
  if (Decoration* d = Active()) {
    d->SetSize(eng::Vec2{s, s} - offsetSizeDelta);
    d->transform().SetRotation(rotation);
  }
}

void DecorationTransform::ButtonDeleteClicked() {
  if (SoundManager* s = SoundManager::Instance()) s->Play_ButtonClick();
  // Hiding does not clear the selection, so Active() still finds the sticker to destroy.
  HideDecorationTransformTool();
  if (Decoration* d = Active()) {
    Unlink(d);
    eng::Engine::Get().Destroy(d->gameObject());
  }
  ActiveDecoration.Reset();
}

// The sticker stays selected and linked, so a later press on it brings the tool back without a new
// Select.
void DecorationTransform::ButtonCheckClicked() { HideDecorationTransformTool(); }
