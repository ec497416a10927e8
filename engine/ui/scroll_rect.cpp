/*
 * Moves a content rectangle inside a viewport in response to pointer drags, leftover velocity, a
 * spring at the ends and direct position requests. Both rectangles are compared in the view's
 * local space: UpdateBounds refreshes the cached bounds and CalculateOffset reads them, so the
 * refresh has to come first. A drag places the content from the pointer and content positions
 * recorded at its start, while Step coasts, springs back, measures drag velocity and reports
 * changes. Code that moves the content applies its layout and refreshes the bounds again, so later
 * reads see the new place.
 */
#include "engine/ui/scroll_rect.h"

#include <cmath>
#include <limits>

#include "engine/core/engine.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_internal.h"

namespace eng {

namespace {

// The result keeps the sign of the overshoot and approaches viewSize without reaching it. Being
// 100 past the end of a 400 wide view gives about 48.
float RubberDelta(float overStretching, float viewSize) {
  return (1.0f - (1.0f / ((std::fabs(overStretching) * 0.55f / viewSize) + 1.0f))) * viewSize *
         (overStretching < 0.0f ? -1.0f : 1.0f);
}

// A critically damped spring towards target (smooth time in seconds); the
// velocity carries over between calls.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
  // The floor keeps omega finite when elasticity is set to 0.
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float x = omega * dt;
  float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float originalTo = target;
  target = current - change;
  float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * e;
  float output = target + (change + temp) * e;
  // The two comparisons agree once the output has passed the target. It then snaps to the target
  // and the velocity becomes 0, so the spring does not swing past.
  if ((originalTo - current > 0.0f) == (output > originalTo)) {
    output = originalTo;
    velocity = dt > 0.0f ? (output - originalTo) / dt : 0.0f;
  }
  return output;
}

float& Axis(Vec2& v, int a) { return a == 0 ? v.x : v.y; }
float Axis(const Vec2& v, int a) { return a == 0 ? v.x : v.y; }

}  // namespace

// The pointer fields are read through weak copies, so a content destroyed
// before the scroll view reads null; a new value set from code is noticed by
// comparing the raw pointers (never dereferencing the old one).
RectTransform* ScrollRect::Content() const {
  if (content != contentRaw_) {
    contentRaw_ = content;
    contentRef_ = content;
  }
  return contentRef_.Get();
}

RectTransform* ScrollRect::View() const {
  if (viewport != viewportRaw_) {
    viewportRaw_ = viewport;
    viewportRef_ = viewport;
  }
  // A viewport that was destroyed falls back to this object's own rect, just like one that was
  // never set.
  if (RectTransform* v = viewportRef_.Get()) return v;
  return GetComponent<RectTransform>();
}

void ScrollRect::OnEnable() { ui::detail::RegisterScroll(this); }
void ScrollRect::OnDisable() {
  ui::detail::UnregisterScroll(this);
  dragging_ = false;
  velocity_ = {};
}

void ScrollRect::UpdateBounds() {
  RectTransform* view = View();
  if (!view) return;
  Rect vr = view->rect();
  viewBounds_ = {{vr.x, vr.y}, {vr.xMax(), vr.yMax()}};
  if (!Content()) {
    contentBounds_ = {};
    return;
  }
  // The content's corners in the view's local space.
  Affine2 toView = view->transform().WorldMatrix().Inverse() * Content()->transform().WorldMatrix();
  Rect cr = Content()->rect();
  // All four corners are needed because a rotated content has no fixed corner that is lowest or
  // highest.
  Vec2 c[4] = {toView.Apply({cr.x, cr.y, 0}).xy(), toView.Apply({cr.xMax(), cr.y, 0}).xy(),
               toView.Apply({cr.xMax(), cr.yMax(), 0}).xy(), toView.Apply({cr.x, cr.yMax(), 0}).xy()};
  Vec2 mn = c[0], mx = c[0];
  for (auto& p : c) {
    mn = {std::min(mn.x, p.x), std::min(mn.y, p.y)};
    mx = {std::max(mx.x, p.x), std::max(mx.y, p.y)};
  }
  // A content smaller than the view is treated as view-sized, placed by its
  // pivot (so it rests where its pivot says instead of springing about).
  Vec2 size = mx - mn, center = (mn + mx) * 0.5f, vsize = viewBounds_.size();
  for (int a = 0; a < 2; ++a) {
    // With a view of 400, a content of 300 and pivot 0, the centre moves by +50 and the size grows
    // to 400, so the low edge stays put. Pivot 1 keeps the high edge instead.
    float excess = Axis(vsize, a) - Axis(size, a);
    if (excess > 0.0f) {
      Axis(center, a) -= excess * (Axis(Content()->pivot, a) - 0.5f);
      Axis(size, a) = Axis(vsize, a);
    }
  }
  contentBounds_ = {center - size * 0.5f, center + size * 0.5f};
}

// How far the content (moved by delta) lies beyond the view's ends, as the
// move that would bring it back.
Vec2 ScrollRect::CalculateOffset(Vec2 delta) const {
  Vec2 offset{};
  if (movementType == MovementType::Unrestricted) return offset;
  Vec2 mn = contentBounds_.min + delta, mx = contentBounds_.max + delta;
  if (horizontal) {
    float maxOffset = viewBounds_.max.x - mx.x, minOffset = viewBounds_.min.x - mn.x;
    // For a view spanning 0 to 400 and a content spanning 50 to 650, minOffset is -50, the move
    // that closes the gap at the left. Gaps within 0.001 count as none.
    if (minOffset < -0.001f) offset.x = minOffset;
    else if (maxOffset > 0.001f) offset.x = maxOffset;
  }
  if (vertical) {
    float maxOffset = viewBounds_.max.y - mx.y, minOffset = viewBounds_.min.y - mn.y;
    if (maxOffset > 0.001f) offset.y = maxOffset;
    else if (minOffset < -0.001f) offset.y = minOffset;
  }
  return offset;
}

void ScrollRect::SetContentAnchoredPosition(Vec2 p) {
  if (!Content()) return;
  if (!horizontal) p.x = Content()->anchoredPosition.x;
  if (!vertical) p.y = Content()->anchoredPosition.y;
  if (p == Content()->anchoredPosition) return;
  Content()->anchoredPosition = p;
  // UpdateBounds measures through the transform matrices and not anchoredPosition, so the layout
  // has to be applied before it.
  Content()->ApplyLayoutInParent();
  UpdateBounds();
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData& e) {
  if (e.button != PointerButton::Left) return;
  velocity_ = {};
}

void ScrollRect::OnBeginDrag(PointerEventData& e) {
  if (e.button != PointerButton::Left || !isActiveAndEnabled() || !Content()) return;
  UpdateBounds();
  pointerStartLocal_ = {};
  if (RectTransform* v = View()) v->ScreenPointToLocal(e.position, pointerStartLocal_);
  // OnDrag works from this fixed start and not from the previous event, so rounding and
  // rubber-band corrections do not add up over a drag.
  contentStartPosition_ = Content()->anchoredPosition;
  dragging_ = true;
}

void ScrollRect::OnDrag(PointerEventData& e) {
  if (!dragging_ || e.button != PointerButton::Left || !isActiveAndEnabled() || !Content()) return;
  Vec2 local;
  RectTransform* v = View();
  if (!v || !v->ScreenPointToLocal(e.position, local)) return;
  UpdateBounds();
  Vec2 position = contentStartPosition_ + (local - pointerStartLocal_);
  Vec2 offset = CalculateOffset(position - Content()->anchoredPosition);
  // This puts the content exactly at the end it went past. Elastic movement then gives back part
  // of the overshoot: an offset of -100 in a 400 view leaves it about 48 beyond the end.
  position += offset;
  if (movementType == MovementType::Elastic) {
    Vec2 vs = viewBounds_.size();
    if (offset.x != 0.0f) position.x -= RubberDelta(offset.x, vs.x);
    if (offset.y != 0.0f) position.y -= RubberDelta(offset.y, vs.y);
  }
  SetContentAnchoredPosition(position);
}

void ScrollRect::OnEndDrag(PointerEventData& e) {
  if (e.button != PointerButton::Left) return;
  dragging_ = false;
}

void ScrollRect::Step(float dt) {
  // The dt check also protects the division by dt in the drag velocity below.
  if (!Content() || dt <= 0.0f) return;
  UpdateBounds();
  Vec2 offset = CalculateOffset({});
  if (!dragging_ && (!(offset == Vec2{}) || !(velocity_ == Vec2{}))) {
    Vec2 position = Content()->anchoredPosition;
    for (int a = 0; a < 2; ++a) {
      if (movementType == MovementType::Elastic && Axis(offset, a) != 0.0f) {
        float speed = Axis(velocity_, a);
        Axis(position, a) = SmoothDamp(Axis(Content()->anchoredPosition, a),
                                       Axis(Content()->anchoredPosition, a) + Axis(offset, a), speed, elasticity, dt);
        if (std::fabs(speed) < 1.0f) speed = 0.0f;
        Axis(velocity_, a) = speed;
      } else if (inertia) {
        // Raising the rate to dt makes the slowdown independent of the frame rate. At 0.135 about
        // 97% of the speed is left after 1/60 s and 13.5% after a full second.
        Axis(velocity_, a) *= std::pow(decelerationRate, dt);
        if (std::fabs(Axis(velocity_, a)) < 1.0f) Axis(velocity_, a) = 0.0f;
        Axis(position, a) += Axis(velocity_, a) * dt;
      } else {
        Axis(velocity_, a) = 0.0f;
      }
    }
    if (movementType == MovementType::Clamped) {
      // The bounds still describe the old position, so the proposed move is passed as the delta
      // and corrected before it is applied.
      offset = CalculateOffset(position - Content()->anchoredPosition);
      position += offset;
    }
    SetContentAnchoredPosition(position);
  }
  if (dragging_ && inertia) {
    // prevPosition_ still holds the last recorded position here, so this has to run before the
    // block below overwrites it.
    Vec2 newVelocity = (Content()->anchoredPosition - prevPosition_) / dt;
    velocity_ = Vec2::Lerp(velocity_, newVelocity, dt * 10.0f);
  }
  if (!havePrev_ || !(viewBounds_.min == prevViewBounds_.min) || !(viewBounds_.max == prevViewBounds_.max) ||
      !(contentBounds_.min == prevContentBounds_.min) || !(contentBounds_.max == prevContentBounds_.max) ||
      !(Content()->anchoredPosition == prevPosition_)) {
    // The first pass only records a baseline, so no value change is reported for the initial
    // state.
    bool first = !havePrev_;
    prevPosition_ = Content()->anchoredPosition;
    prevViewBounds_ = viewBounds_;
    prevContentBounds_ = contentBounds_;
    havePrev_ = true;
    if (!first) onValueChanged.Invoke(Value(horizontal ? NormalizedPosition(0) : NormalizedPosition(1)));
  }
}

float ScrollRect::NormalizedPosition(int axis) const {
  const_cast<ScrollRect*>(this)->UpdateBounds();
  float hidden = Axis(contentBounds_.size(), axis) - Axis(viewBounds_.size(), axis);
  if (hidden <= 0.0001f) return 0.0f;
  // With a view from 0 to 400 and a content from -150 to 850, 600 is hidden and the result is 150
  // / 600 = 0.25.
  return (Axis(viewBounds_.min, axis) - Axis(contentBounds_.min, axis)) / hidden;
}

Vec2 ScrollRect::normalizedPosition() const { return {NormalizedPosition(0), NormalizedPosition(1)}; }

void ScrollRect::SetNormalizedPosition(Vec2 p) {
  SetNormalizedPosition(p.x, 0);
  SetNormalizedPosition(p.y, 1);
}

void ScrollRect::SetNormalizedPosition(float value, int axis) {
  if (!Content()) return;
  UpdateBounds();
  float hidden = Axis(contentBounds_.size(), axis) - Axis(viewBounds_.size(), axis);
  float contentMin = Axis(viewBounds_.min, axis) - value * hidden;
  // The inverse of NormalizedPosition: the content shifts by the distance between the wanted low
  // edge and the present one. Value 0.25 with 600 hidden and a view starting at 0 wants that edge
  // at -150.
  float newPos = Axis(Content()->anchoredPosition, axis) + contentMin - Axis(contentBounds_.min, axis);
  Axis(velocity_, axis) = 0.0f;
  if (std::fabs(Axis(Content()->anchoredPosition, axis) - newPos) > 0.01f) {
    Axis(Content()->anchoredPosition, axis) = newPos;
    Content()->ApplyLayoutInParent();
    UpdateBounds();
  }
}

}  // namespace eng
