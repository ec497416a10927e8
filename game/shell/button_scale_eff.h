#pragma once
// ButtonScaleEff: a button squashes a little while pressed and springs back
// with a small overshoot when released, so every tap is answered by a
// movement even with the sound off. Runs on the unscaled clock (pop-up
// buttons work while the time scale is 0). It owns the object's scale: do
// not put it on an object whose scale an animation writes.
//
// Scene file (next to the Button): {"type": "ButtonScaleEff", "pressedScale": 0.9}
#include "engine/core/component.h"
#include "engine/ui/event_system.h"

class ButtonScaleEff : public eng::Component, public eng::IPointerDownHandler, public eng::IPointerUpHandler {
 public:
  ENG_COMPONENT(ButtonScaleEff)
  static constexpr float kPressSeconds = 0.08f;
  static constexpr float kReleaseSeconds = 0.25f;

  float pressedScale = 0.9f;

  void Awake() override;
  void OnDisable() override;
  void OnPointerDown(eng::PointerEventData& e) override;
  void OnPointerUp(eng::PointerEventData& e) override;

  static void Describe(eng::ClassBuilder<ButtonScaleEff>& c);

 private:
  eng::Routine To(float target, float seconds, bool overshoot);
  void SetScale(float s);
  eng::Vec3 rest_{1, 1, 1};
  float current_ = 1.0f;
  eng::RoutineHandle motion_;
};
