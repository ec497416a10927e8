#pragma once
// BlenderHandle: the crank of the blender in "MixSlush". Turned by a finger
// in circles about its pivot, it mixes: each frame in which the finger
// moves the crank adds that frame's time to the turning time; the slush in
// the jar rises (height r x full height, alpha 0.5 + 0.5 r, r = turning
// time / 10 s) in the flavour's colour, and every 0.5 s of turning up to
// three pieces near the bottom of the jar are kicked upwards. Past 10 s the
// pieces are hidden and "MixingOver" goes to the main camera's object (a
// receiver is required).
//
// Angles in degrees: a pointer's angle is atan2(v.x, -v.y) with v = pointer
// world position - crank pivot (0 straight below, growing counter-clockwise);
// the crank keeps the offset it had to the finger when the drag began.
//
// Invariants:
// - "MixingOver" is sent exactly once; after it the crank takes no drag, no
//   matter who delivers it (the event system skips the disabled component,
//   and a binding that calls the handlers by name finds them closed).
// - The blender sound never runs while no finger turns the crank: it stops
//   on release, on a still finger, on a focus change and when mixing ends.
// - Disabled in the scene file until the blender base is shown; its first
//   enabling makes every piece in ContentHoder dynamic.
//
// Scene file:
//   {"type": "BlenderHandle", "enabled": false, "ContentHoder": "Canvas/Stage/Jar/Content",
//    "imgSlush": "Canvas/Stage/Jar/Slush", "Swirl": "Canvas/Stage/Jar/Slush/Swirl"}
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/ui/event_system.h"

namespace eng {
class Image;
}  // namespace eng

class BlenderHandle : public eng::Component,
                      public eng::IBeginDragHandler,
                      public eng::IDragHandler,
                      public eng::IEndDragHandler {
 public:
  ENG_COMPONENT(BlenderHandle)

  static constexpr float kRadToDeg = 57.29578f;
  // A kick: pieces whose world position is below kKickTop and strictly
  // within +-kKickHalfWidth of x = 0 (the bottom centre of the jar), pushed
  // with the force (k, kKickUp) newtons for one step, k in [-500, 499].
  static constexpr float kKickTop = -0.85f;
  static constexpr float kKickHalfWidth = 0.6f;
  static constexpr float kKickUp = 300.0f;
  static constexpr int kKickSideMin = -500;
  static constexpr int kKickSideEnd = 500;  // exclusive
  static constexpr int kKickTries = 100;
  static constexpr int kKicksPerStep = 3;
  // The swirl turns this many times as fast as the crank.
  static constexpr float kSwirlGain = 3.0f;

  eng::Transform* ContentHoder = nullptr;  // pieces in the jar (each with a body)
  eng::Image* imgSlush = nullptr;          // the slush picture, bottom-pivoted
  eng::Image* Swirl = nullptr;             // optional: turns with the crank, fades in with the slush
  eng::Vec2 slushRect{};                   // the slush picture's full size (canvas units)
  float diffAngle = 0.0f;                  // crank angle - pointer angle at drag begin
  bool bDrag = true;
  float mixingTime = 0.0f;                 // seconds of turning so far
  float requiredMixingTime = 10.0f;
  float addForceTime = 0.5f;               // turning time of the next kick
  float addForceStep = 0.5f;
  eng::PointerEventData* ped = nullptr;    // the current drag's event (valid while a finger is down)
  bool appFoucs = true;

  void Start() override;
  void Update() override;
  void OnApplicationFocus(bool focus) override;

  void OnBeginDrag(eng::PointerEventData& e) override;
  void OnDrag(eng::PointerEventData& e) override;
  void OnEndDrag(eng::PointerEventData& e) override;

  void MixingSlush();
  void AddForce();
  void EnableColliders();

  // The angle of a world point about the crank's pivot (see above).
  float PointerAngle(eng::Vec2 world) const;
  bool mixingOver() const { return mixingOver_; }

  static void Describe(eng::ClassBuilder<BlenderHandle>& c);

 private:
  void StopBlenderSound();
  void ApplySlush(float r);

  bool dragBegun_ = false;        // some drag has begun (the sound check runs from then on)
  bool mixingOver_ = false;       // "MixingOver" sent: closed for good
  int dragPointer_ = 0;
  uint64_t lastMoveFrame_ = 0;    // frame of the last drag move that turned the crank
  float lastAngle_ = 0.0f;        // crank rotation after the last move (for the swirl)
};
