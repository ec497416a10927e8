#pragma once
// The glide both dragged items of the ice scenes (the pitcher and moulds,
// DragItem; the fruit and ice dishes, DishScript) use to snap to a target
// and to fly home: progress p grows by rate x the fixed step at each fixed
// step, and the item stands at lerp(start, target, p), start being where it
// was when the glide began. The last step may pass p = 1; callers that land
// the item exactly (home) do so themselves, with their own parent.
#include <functional>

#include "engine/core/math.h"
#include "engine/core/routine.h"

namespace eng {
class Image;
class Transform;
}  // namespace eng

// Where the glide heads at each step; false: the target is gone, the item
// stays where it is for that step (the glide still runs its course).
using ItemGlideTarget = std::function<bool(eng::Vec3& to)>;

// Glides `item` towards target() at `rate` progress a second of fixed steps.
// `perStep(p)` (optional) runs after each step's move (a mould shrinks as it
// goes). Awaited as a child routine of the item's component.
eng::Routine GlideItem(eng::Transform& item, ItemGlideTarget target, float rate,
                       std::function<void(float p)> perStep = {});

// Flies `item` home to `home` at `rate`, as GlideItem. With `fadeShadow`,
// from p = 0.8 on each step waits for the end of its frame and sets the
// shadow's alpha to (p - 0.8) x 5, so it is back in full as the item lands
// (no shadow: the waits still happen, only the alpha is skipped).
eng::Routine FlyItemHome(eng::Transform& item, eng::Vec3 home, float rate, bool fadeShadow, eng::Image* shadow);
