#pragma once
// The shadow under an item the child drags (the pitcher, a fruit dish): an
// image tinted white whose alpha alone changes. Lifting the item hides its
// shadow; flying home fades it back in. Both items share these two steps.
#include "engine/core/routine.h"

namespace eng { class Image; }

// Shadow alpha, clamped to 0..1; no shadow, nothing to do.
void SetItemShadowAlpha(eng::Image* shadow, float alpha);

// Fades the shadow out at 10 alpha a second of game time: one step at each
// end of frame, the last one at alpha 0 (about 0.1 s at 60 Hz). Ends at once
// without a shadow. The caller starts it under its own routine name
// ("HideShadow") so that its stop-by-name keeps working.
eng::Routine FadeItemShadowOut(eng::Image* shadow);
