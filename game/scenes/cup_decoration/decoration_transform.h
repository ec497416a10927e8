#pragma once
// DecorationTransform: the transform tool of the cup decoration scene
// ("Canvas/DecorationTransform"). A frame (BoxImage) drawn around the
// selected sticker, with a scale-and-rotate handle, a delete handle and a
// done handle as its children (they turn with it; the delete handle is put
// back upright after every change). It also decides, on every frame the
// primary pointer goes down, which sticker is selected.
// How it runs (phases, timings, the scene file): decoration_transform.cpp.
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace eng {
class CanvasGroup;
class Image;
struct PointerEventData;
}  // namespace eng
class Decoration;

class DecorationTransform : public eng::Component {
 public:
  ENG_COMPONENT(DecorationTransform)

  static constexpr float kQueryRadius = 0.1f;     // world units around the tap
  static constexpr float kMinFrameSize = 180.0f;  // canvas units
  static constexpr float kMaxFrameSize = 300.0f;
  static constexpr float kRotationOffset = 135.0f;  // degrees
  static constexpr float kRadToDeg = 57.29578f;
  static constexpr float kCornerFactor = 1.41f;   // corner distance / horizontal offset
  static constexpr float kFadeInRate = 4.0f;      // alpha per second
  static constexpr float kFadeOutRate = 3.0f;

  eng::Image* BoxImage = nullptr;
  eng::GameObject* ButtonScale = nullptr;
  eng::GameObject* ButtonDelete = nullptr;
  eng::GameObject* ButtonCheck = nullptr;
  // Parent of the placed stickers: decides which overlapping one is on top.
  eng::Transform* StickersHolder = nullptr;
  eng::Vec2 startSizeDelta{};
  eng::Vec2 offsetSizeDelta{20.0f, 20.0f};
  eng::Vec3 posOffset{0.0f, 0.0f, -5.0f};
  float WorldToCanvasPercent = 1.0f;  // canvas units of frame per world unit of handle distance
  eng::CanvasGroup* canvasGroup = nullptr;
  eng::Ref<eng::GameObject> ActiveDecoration;
  bool bMoveDecoratins = false;
  bool bDecorationTransformButtonDown = false;

  void Awake() override;
  void Start() override;
  void Update() override;

  void ShowDecorationTransformTool();
  void HideDecorationTransformTool();
  void ResetDecorationTransform();
  void ButtonScale_PointerDown(eng::PointerEventData* e);
  void ButtonScale_PointerDrag(eng::PointerEventData* e);
  void ButtonDeleteClicked();
  void ButtonCheckClicked();

  // Links a sticker to the tool (it can be dragged) or unlinks it.
  void Link(Decoration* d);
  void Unlink(Decoration* d);
  // Puts the tool at the selected sticker (position + posOffset).
  void FollowDecoration();
  // Shown or fading in (hide not asked since).
  bool shown() const { return shown_; }
  bool interactable() const;
  float alpha() const;
  // The frame's rotation in degrees and its size in canvas units.
  float frameRotation() const;
  eng::Vec2 frameSize() const;

  static void Describe(eng::ClassBuilder<DecorationTransform>& c);

 private:
  void Select(Decoration* d);
  void SetFrame(eng::Vec2 size, float rotation);
  void KeepDeleteUpright();
  Decoration* Active() const;
  eng::Routine FadeIn();
  eng::Routine FadeOut();

  bool shown_ = false;
};
