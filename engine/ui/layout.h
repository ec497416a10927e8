#pragma once
// Automatic layout, run by the layout pass before the children are placed.
//
// HorizontalLayoutGroup / VerticalLayoutGroup: places the active children
// with RectTransforms one after another (left to right / top to bottom) from
// the padded top-left corner, each keeping its own size; childAlignment of
// the cross axis: 0 start (bottom / left), 0.5 middle, 1 end.
// ContentSizeFitter: sizes its object by its children along the chosen axes
// (the layout group's row when there is one, else the children's bounds).
//
// Scene files:
//   {"type": "HorizontalLayoutGroup", "spacing": 20, "padding": [left, bottom, right, top],
//    "childAlignment": 0.5}
//   {"type": "ContentSizeFitter", "horizontalFit": true, "verticalFit": false}
#include "engine/core/component.h"
#include "engine/core/math.h"

namespace eng {

class RectTransform;

class LayoutGroup : public Component {
 public:
  ENG_COMPONENT(LayoutGroup)
  float spacing = 0.0f;
  Rect padding{0, 0, 0, 0};  // left, bottom, right, top
  float childAlignment = 0.5f;
  // The size the children need along both axes (padding included).
  Vec2 PreferredSize() const;
  // Places the children inside `rect` (this object's local rect).
  void Arrange(const Rect& rect);
  static void Describe(ClassBuilder<LayoutGroup>& c);

 protected:
  explicit LayoutGroup(int axis) : axis_(axis) {}
  int axis_;  // 0 horizontal, 1 vertical
};

class HorizontalLayoutGroup : public LayoutGroup {
 public:
  ENG_COMPONENT(HorizontalLayoutGroup)
  HorizontalLayoutGroup() : LayoutGroup(0) {}
  static void Describe(ClassBuilder<HorizontalLayoutGroup>& c);
};

class VerticalLayoutGroup : public LayoutGroup {
 public:
  ENG_COMPONENT(VerticalLayoutGroup)
  VerticalLayoutGroup() : LayoutGroup(1) {}
  static void Describe(ClassBuilder<VerticalLayoutGroup>& c);
};

class ContentSizeFitter : public Component {
 public:
  ENG_COMPONENT(ContentSizeFitter)
  bool horizontalFit = true;
  bool verticalFit = false;
  // The size this object should take (canvas units), from its children.
  Vec2 FittedSize(Vec2 current) const;
  static void Describe(ClassBuilder<ContentSizeFitter>& c);
};

}  // namespace eng
