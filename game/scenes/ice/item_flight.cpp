/*
 * Moves an item in fixed steps from where it stands, either to a target asked for anew at each
 * step or to a fixed home, where the shadow can fade back in.
 */
#include "game/scenes/ice/item_flight.h"

#include <utility>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "game/scenes/ice/item_shadow.h"

namespace {
constexpr float kShadowFadeStart = 0.8f;  // fly-home progress where the shadow fades in
}

eng::Routine GlideItem(eng::Transform& item, ItemGlideTarget target, float rate, std::function<void(float)> perStep) {
  const eng::Vec3 start = item.position();
  const float dt = eng::Time().fixedDeltaTime;
  float p = 0.0f;
  while (p < 1.0f) {
    co_await eng::WaitForFixedUpdate();
    p += rate * dt;
    if (eng::Vec3 to; target(to)) item.SetPosition(eng::Vec3::Lerp(start, to, p));
    if (perStep) perStep(p);
  }
}

eng::Routine FlyItemHome(eng::Transform& item, eng::Vec3 home, float rate, bool fadeShadow, eng::Image* shadow) {
  const eng::Vec3 start = item.position();
  const float dt = eng::Time().fixedDeltaTime;
  float p = 0.0f;
  while (p < 1.0f) {
    co_await eng::WaitForFixedUpdate();
    p += rate * dt;
    item.SetPosition(eng::Vec3::Lerp(start, home, p));
    if (fadeShadow && p > kShadowFadeStart) {
      co_await eng::WaitForEndOfFrame();
      // The factor 5 is 1 / (1 - 0.8), so p = 0.9 gives alpha 0.5 and p = 1 gives 1; it must
      // change along with kShadowFadeStart.
      SetItemShadowAlpha(shadow, (p - kShadowFadeStart) * 5.0f);
    }
  }
}
