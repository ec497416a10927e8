#pragma once
// Groups and masks: properties that reach a whole subtree.
//
// CanvasGroup: alpha multiplies every element below; interactable off makes
// every selectable below uninteractable; blocksRaycasts off lets touches pass
// through every element of the subtree (they reach what lies beneath);
// ignoreParentGroups stops the groups above from reaching this subtree.
//
// RectMask: children are drawn and touched only inside this object's rect.
// Mask: a sprite-shaped mask; the Image on the same object decides by its
// alpha where children are drawn and touched (showMaskGraphic: whether the
// mask image itself is drawn).
//
// Scene files:
//   {"type": "CanvasGroup", "alpha": 1, "interactable": true,
//    "blocksRaycasts": true, "ignoreParentGroups": false}
//   {"type": "RectMask"}
//   {"type": "Mask", "showMaskGraphic": true}
#include "engine/core/component.h"

namespace eng {

class CanvasGroup : public Component {
 public:
  ENG_COMPONENT(CanvasGroup)
  float alpha = 1.0f;
  bool interactable = true;
  bool blocksRaycasts = true;
  bool ignoreParentGroups = false;

  void SetAlpha(float a) { alpha = a; }
  void SetInteractable(bool on) { interactable = on; }
  void SetBlocksRaycasts(bool on) { blocksRaycasts = on; }
  static void Describe(ClassBuilder<CanvasGroup>& c);
};

class RectMask : public Component {
 public:
  ENG_COMPONENT(RectMask)
  static void Describe(ClassBuilder<RectMask>& c);
};

class Mask : public Component {
 public:
  ENG_COMPONENT(Mask)
  bool showMaskGraphic = true;
  static void Describe(ClassBuilder<Mask>& c);
};

}  // namespace eng
