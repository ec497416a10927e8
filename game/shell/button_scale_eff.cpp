#include "game/shell/button_scale_eff.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/ui/button.h"

void ButtonScaleEff::Awake() { rest_ = transform().localScale(); }

void ButtonScaleEff::OnDisable() {
  // Hidden mid-press (a pop-up closing): back to rest, not frozen small.
  SetScale(1.0f);
}

void ButtonScaleEff::SetScale(float s) {
  current_ = s;
  transform().SetLocalScale({rest_.x * s, rest_.y * s, rest_.z});
}

void ButtonScaleEff::OnPointerDown(eng::PointerEventData&) {
  if (auto* b = GetComponent<eng::Selectable>(); b && !b->IsInteractable()) return;
  if (!gameObject()->activeInHierarchy()) return;
  if (motion_) StopCoroutine(motion_);
  motion_ = StartCoroutine(To(pressedScale, kPressSeconds, false));
}

void ButtonScaleEff::OnPointerUp(eng::PointerEventData&) {
  if (!gameObject()->activeInHierarchy()) return;
  if (motion_) StopCoroutine(motion_);
  motion_ = StartCoroutine(To(1.0f, kReleaseSeconds, true));
}

// Eases from the current scale to target over `seconds` real seconds; with
// overshoot a damped spring (about 6% past the target, then settling).
eng::Routine ButtonScaleEff::To(float target, float seconds, bool overshoot) {
  const float from = current_;
  for (float t = 0; t < seconds; t += eng::Time().unscaledDeltaTime) {
    const float u = t / seconds;
    float k = overshoot ? 1.0f - std::cos(u * 4.2f) * std::exp(-4.5f * u) : 1.0f - (1.0f - u) * (1.0f - u);
    SetScale(from + (target - from) * k);
    co_await eng::NextFrame();
  }
  SetScale(target);
}

void ButtonScaleEff::Describe(eng::ClassBuilder<ButtonScaleEff>& c) {
  c.Field("pressedScale", &ButtonScaleEff::pressedScale);
}
