#pragma once
// ScrollRect: a scroll view. The content (a child RectTransform) moves inside
// the viewport (this object's rect unless `viewport` names another).
//
// Units: positions and velocity in canvas units (velocity per second). The
// motion runs in real time (unscaledDeltaTime), in Phase::LateUpdate.
// - While dragging the content follows the pointer (beyond the ends, with
//   elastic movement, by the rubber-band curve
//   (1 - 1 / (|over| * 0.55 / viewSize + 1)) * viewSize); each frame
//   velocity = lerp(velocity, displacement / dt, 10 dt).
// - After the drag, with inertia: velocity *= decelerationRate ^ dt, and an
//   axis whose |velocity| falls below 1 stops.
// - Beyond an end (elastic): a critically damped spring with smooth time
//   `elasticity` pulls the content back (the velocity carries into it).
//   Clamped movement never leaves the ends.
// - normalizedPosition 0..1 per axis (0 left / bottom); setting it zeroes that
//   axis's velocity. Content not larger than the view reads 0.
// Drag events also reach every other handler on the same object.
//
// Scene file:
//   {"type": "ScrollRect", "content": "Canvas/Row/Content", "viewport": null,
//    "horizontal": true, "vertical": false,
//    "movementType": "elastic" | "clamped" | "unrestricted", "elasticity": 0.1,
//    "inertia": true, "decelerationRate": 0.135,
//    "onValueChanged": [ BINDING ]}   // eventArg: normalized position (horizontal axis if on, else vertical)
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/ui/event_binding.h"
#include "engine/ui/event_system.h"

namespace eng {

class RectTransform;

class ScrollRect : public Component,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler {
 public:
  ENG_COMPONENT(ScrollRect)
  enum class MovementType { Unrestricted, Elastic, Clamped };

  RectTransform* content = nullptr;
  RectTransform* viewport = nullptr;  // default: this object's RectTransform
  bool horizontal = true;
  bool vertical = true;
  MovementType movementType = MovementType::Elastic;
  float elasticity = 0.1f;
  bool inertia = true;
  float decelerationRate = 0.135f;
  EventList onValueChanged{EventArgKind::Float};

  Vec2 velocity() const { return velocity_; }
  void SetVelocity(Vec2 v) { velocity_ = v; }
  bool isDragging() const { return dragging_; }

  Vec2 normalizedPosition() const;
  float horizontalNormalizedPosition() const { return NormalizedPosition(0); }
  float verticalNormalizedPosition() const { return NormalizedPosition(1); }
  void SetNormalizedPosition(Vec2 p);
  void SetHorizontalNormalizedPosition(float v) { SetNormalizedPosition(v, 0); }
  void SetVerticalNormalizedPosition(float v) { SetNormalizedPosition(v, 1); }
  void StopMovement() { velocity_ = {}; }

  void OnEnable() override;
  void OnDisable() override;
  void OnInitializePotentialDrag(PointerEventData& e) override;
  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnEndDrag(PointerEventData& e) override;

  // One step of the motion over dt real seconds (the UI system calls it in
  // Phase::LateUpdate; tests may call it directly).
  void Step(float dt);

  static void Describe(ClassBuilder<ScrollRect>& c);

 private:
  struct Bounds { Vec2 min, max; Vec2 size() const { return max - min; } };
  RectTransform* View() const;
  RectTransform* Content() const;
  void UpdateBounds();
  Vec2 CalculateOffset(Vec2 delta) const;
  void SetContentAnchoredPosition(Vec2 p);
  float NormalizedPosition(int axis) const;
  void SetNormalizedPosition(float value, int axis);

  // Weak copies of the pointer fields (see Content()).
  mutable Ref<RectTransform> contentRef_, viewportRef_;
  mutable RectTransform* contentRaw_ = nullptr;
  mutable RectTransform* viewportRaw_ = nullptr;
  Vec2 velocity_{};
  bool dragging_ = false;
  Vec2 pointerStartLocal_{};
  Vec2 contentStartPosition_{};
  Bounds viewBounds_{}, contentBounds_{};
  Bounds prevViewBounds_{}, prevContentBounds_{};
  Vec2 prevPosition_{};
  bool havePrev_ = false;
};

}  // namespace eng
