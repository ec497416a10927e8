/*
 * Sets and fades the alpha of an item's shadow; the fade goes through the setter, whose clamp
 * turns a last step below zero into 0.
 */
#include "game/scenes/ice/item_shadow.h"

#include "engine/core/engine.h"
#include "engine/core/math.h"
#include "engine/ui/graphic.h"

void SetItemShadowAlpha(eng::Image* shadow, float alpha) {
  if (shadow) shadow->SetColor({1.0f, 1.0f, 1.0f, eng::Clamp01(alpha)});
}

eng::Routine FadeItemShadowOut(eng::Image* shadow) {
  if (!shadow) co_return;
  float f = 1.0f;
  while (f > 0.0f) {
    f -= 10.0f * eng::Time().deltaTime;
    co_await eng::WaitForEndOfFrame();
    SetItemShadowAlpha(shadow, f);
  }
}
