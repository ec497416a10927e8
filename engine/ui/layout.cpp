#include "engine/ui/layout.h"

#include <algorithm>

#include "engine/ui/rect_transform.h"

namespace eng {

namespace {
template <class F>
void ForLaidOutChildren(const GameObject* g, F&& fn) {
  for (auto& ch : g->children())
    if (ch->activeSelf())
      if (auto* rt = ch->GetComponent<RectTransform>()) fn(*rt);
}
// A child's own size: with its anchors together it is sizeDelta; stretched
// children keep the size of the last pass.
Vec2 ChildSize(const RectTransform& rt) {
  Vec2 s = rt.sizeDelta;
  if (rt.anchorMin.x != rt.anchorMax.x) s.x = rt.size().x;
  if (rt.anchorMin.y != rt.anchorMax.y) s.y = rt.size().y;
  return s;
}
}  // namespace

Vec2 LayoutGroup::PreferredSize() const {
  float along = 0.0f, across = 0.0f;
  int n = 0;
  ForLaidOutChildren(gameObject(), [&](RectTransform& rt) {
    Vec2 s = ChildSize(rt);
    along += axis_ == 0 ? s.x : s.y;
    across = std::max(across, axis_ == 0 ? s.y : s.x);
    ++n;
  });
  if (n > 1) along += spacing * static_cast<float>(n - 1);
  float padAlong = axis_ == 0 ? padding.x + padding.width : padding.y + padding.height;
  float padAcross = axis_ == 0 ? padding.y + padding.height : padding.x + padding.width;
  return axis_ == 0 ? Vec2{along + padAlong, across + padAcross} : Vec2{across + padAcross, along + padAlong};
}

void LayoutGroup::Arrange(const Rect& r) {
  // Children are anchored at the parent's lower-left corner, placed from the
  // padded start (left for rows, top for columns).
  float cursor = axis_ == 0 ? r.x + padding.x : r.yMax() - padding.height;
  ForLaidOutChildren(gameObject(), [&](RectTransform& rt) {
    Vec2 s = ChildSize(rt);
    rt.anchorMin = rt.anchorMax = {0.0f, 0.0f};
    rt.sizeDelta = s;
    Vec2 lowerLeft;
    if (axis_ == 0) {
      float free = r.height - padding.y - padding.height - s.y;
      lowerLeft = {cursor, r.y + padding.y + free * childAlignment};
      cursor += s.x + spacing;
    } else {
      float free = r.width - padding.x - padding.width - s.x;
      lowerLeft = {r.x + padding.x + free * childAlignment, cursor - s.y};
      cursor -= s.y + spacing;
    }
    // Anchored at the parent's lower-left corner (r.x, r.y in parent space).
    Vec2 pivotPos{lowerLeft.x + rt.pivot.x * s.x, lowerLeft.y + rt.pivot.y * s.y};
    rt.anchoredPosition = pivotPos - Vec2{r.x, r.y};
    // The group owns the placement: a hand move of the transform is dropped.
    rt.DiscardTransformMoves();
  });
}

Vec2 ContentSizeFitter::FittedSize(Vec2 current) const {
  Vec2 want = current;
  if (auto* lg = GetComponent<LayoutGroup>(); lg && lg->enabled()) {
    Vec2 p = lg->PreferredSize();
    if (horizontalFit) want.x = p.x;
    if (verticalFit) want.y = p.y;
    return want;
  }
  // Without a group: the bounds of the children's rects around the pivot.
  float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  bool any = false;
  ForLaidOutChildren(gameObject(), [&](RectTransform& rt) {
    Vec2 s = ChildSize(rt);
    Vec3 lp = rt.transform().localPosition();
    float ax = lp.x - rt.pivot.x * s.x, ay = lp.y - rt.pivot.y * s.y;
    if (!any) { x0 = ax; x1 = ax + s.x; y0 = ay; y1 = ay + s.y; any = true; }
    x0 = std::min(x0, ax); x1 = std::max(x1, ax + s.x);
    y0 = std::min(y0, ay); y1 = std::max(y1, ay + s.y);
  });
  if (!any) return want;
  if (horizontalFit) want.x = x1 - x0;
  if (verticalFit) want.y = y1 - y0;
  return want;
}

}  // namespace eng
