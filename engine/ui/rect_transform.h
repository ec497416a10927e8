#pragma once
// RectTransform: the rectangle of a UI object inside its parent's rectangle.
//
// Units are canvas units (the canvas's reference resolution, 1080 x 1920 for
// the game). All values are in the parent's local space, y up:
//   anchorMin/anchorMax  normalized corners in the parent rect (0,0 lower-left)
//   pivot                normalized point of this rect that sits on the
//                        object's transform position (and that rotation and
//                        scale turn about)
//   anchoredPosition     pivot offset from the anchor reference point (the
//                        point between the anchors weighted by the pivot)
//   sizeDelta            size minus the anchors' span; with equal anchors it
//                        is simply the size
// The layout pass (run by the UI system before pointer events and before
// drawing) writes the object's Transform local x/y, so every UI object has a
// world position. Moving the Transform directly is honoured: the layout pass
// sees the change and folds it into anchoredPosition.
//
// Scene file:
//   {"type": "RectTransform", "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5],
//    "pivot": [0.5, 0.5], "anchoredPosition": [0, 0], "sizeDelta": [100, 100]}
#include "engine/core/component.h"
#include "engine/core/math.h"

namespace eng {

class RectTransform : public Component {
 public:
  ENG_COMPONENT(RectTransform)

  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition{0.0f, 0.0f};
  Vec2 sizeDelta{100.0f, 100.0f};

  // The rectangle in this object's local space (relative to the pivot), as
  // of the last layout pass (LayoutNow() refreshes it).
  Rect rect() const { return rect_; }
  Vec2 size() const { return {rect_.width, rect_.height}; }
  // Sets the size along the anchors' span (keeps anchors).
  void SetSizeWithCurrentAnchors(int axis, float size);

  // The four corners in world space, lower-left first, counter-clockwise.
  void GetWorldCorners(Vec3 out[4]) const;
  // Screen pixels (origin lower-left, y up) to this rect's local space.
  // False when the rect is not on a canvas shown on screen.
  bool ScreenPointToLocal(Vec2 screen, Vec2& local) const;
  // The axis-aligned bounds of the rect on screen, in pixels (origin
  // lower-left, y up). The autoplay bot aims at its centre.
  Rect ScreenRect() const;
  bool ContainsScreenPoint(Vec2 screen) const;

  // Places this object again inside its parent's rect as of the last pass
  // (after changing anchoredPosition or sizeDelta from code).
  void ApplyLayoutInParent();
  // Runs the layout pass of the canvas this object is on, now.
  void LayoutNow();

  static void Describe(ClassBuilder<RectTransform>& c);

  // Layout internals (used by the UI system).
  void ApplyLayout(const Rect& parentRect);
  // The next pass places the object by anchoredPosition alone.
  void DiscardTransformMoves() { written_ = false; }
  Rect rect_{-50.0f, -50.0f, 100.0f, 100.0f};

 private:
  Vec2 writtenPosition_{};  // the local x/y the last layout wrote
  bool written_ = false;
};

}  // namespace eng
