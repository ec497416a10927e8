#pragma once
// Decoration: a sticker placed on the cup. It sits on the sticker's root
// object next to a Rigidbody2D and a Collider2D (layer "Decoration") and
// is dragged through the physics engine, so the scene's solid colliders
// bound where it can go.
//
// States:
//   idle      kinematic trigger, asleep, zero velocity: it neither moves nor
//             blocks other stickers.
//   dragging  dynamic and solid; each frame its velocity is
//             (destintaion - position) x sens, capped at kMaxSpeed world
//             units per second, so a fast finger never tunnels it through
//             a wall and the tool frame follows it.
// A sticker can only be dragged while it is linked to the transform tool
// (decorationTransform set) and no pop-up is open (MenuManager::activeMenu
// empty); only the finger that began the drag moves or ends it. The drag
// offset is taken at the press point, so the sticker keeps its place under
// the finger instead of trailing it by the drag threshold.
//
// The picture is expected on a child named "Picture" stretched over the
// sticker's rect: it pops in with a small bounce when the sticker is placed,
// leaving the sticker's own transform to the tool.
//
// Template (assets/templates/Sticker*.json):
//   {"name": "Sticker", "components": [
//      {"type": "RectTransform", "sizeDelta": [200, 200]},
//      {"type": "Rigidbody2D", "bodyType": "kinematic", "gravityScale": 0, "freezeRotation": true},
//      {"type": "BoxCollider2D", "size": [200, 200], "isTrigger": true, "layer": "Decoration"},
//      {"type": "Decoration"}],
//    "children": [{"name": "Picture", "components": [RectTransform stretched, Image]}]}
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/ui/event_system.h"

namespace eng {
class Collider2D;
class Rigidbody2D;
}  // namespace eng
class DecorationTransform;

class Decoration : public eng::Component,
                   public eng::IBeginDragHandler,
                   public eng::IDragHandler,
                   public eng::IEndDragHandler {
 public:
  ENG_COMPONENT(Decoration)

  static constexpr float kMaxSpeed = 10.0f;       // world units per second
  static constexpr float kPopSeconds = 0.35f;     // picture bounce on placement
  static constexpr float kPopStartScale = 0.6f;

  // Master switch for dragging every sticker.
  static bool bEnableDrag;

  DecorationTransform* decorationTransform = nullptr;  // set while linked to the tool
  eng::Vec3 dragOffset{};   // pointer minus sticker position at drag begin, z = 0
  eng::Vec3 destintaion{};  // where the drag pulls the sticker, z = 0 while dragging
  float sens = 10.0f;       // velocity gain, per second
  bool bMove = false;

  void Awake() override;
  void Start() override;
  void Update() override;

  void OnBeginDrag(eng::PointerEventData& e) override;
  void OnDrag(eng::PointerEventData& e) override;
  void OnEndDrag(eng::PointerEventData& e) override;

  // Ends a drag: asleep, kinematic trigger, at rest where it is.
  void DeactivateDecoration();

  eng::Rigidbody2D* body() const { return body_; }
  eng::Collider2D* collider() const { return collider_; }
  // The sticker's size in canvas units, and setting it (square after a
  // scale); the collider follows the size.
  eng::Vec2 Size() const;
  void SetSize(eng::Vec2 size);

  static void Describe(eng::ClassBuilder<Decoration>& c);

 private:
  eng::Routine PopIn();

  eng::Rigidbody2D* body_ = nullptr;
  eng::Collider2D* collider_ = nullptr;
  bool dragging_ = false;
  int dragPointer_ = 0;
};
