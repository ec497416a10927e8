#pragma once
// Small instruments and sound-effect gestures built from dsp.h. Each returns a
// fresh buffer that starts at the gesture's onset; callers mix them.
#include "tools/soundgen/dsp.h"

namespace soundgen {

// Glockenspiel-like bell: inharmonic partials (1, 2.76, 5.40) that die away
// faster the higher they are; `brightness` 0..1 weights the upper partials.
Buffer Bell(double hz, double seconds, double brightness);
// Soft mallet (marimba-like): fundamental plus a quickly damped 4th partial.
Buffer Mallet(double hz, double seconds);
// Plucked string (Karplus-Strong) with a gentle loop filter.
Buffer Pluck(double hz, double seconds, Rng& rng, double damping = 0.5);
// Warm sustained chord voice: detuned soft triangles, slow attack and release.
Buffer PadNote(double hz, double hold, double release, Rng& rng);
// Round bass note: sine with a touch of second harmonic.
Buffer BassNote(double hz, double hold);

// A bubble (the resonance of a small air pocket): a sine whose pitch rises
// as it decays. `rise` is the relative pitch rise per second.
Buffer Bubble(double hz, double seconds, double rise);
// Pitch glide from hz0 to hz1 (exponential in frequency) with a soft body:
// sine plus a little third harmonic. Envelope: short attack, exponential decay.
Buffer Glide(double hz0, double hz1, double seconds, double third = 0.15);
// Low "thump" (a dropping sine) for landings, door closes, drum kicks.
Buffer Thump(double hz, double seconds, double drop);
// Band-passed noise burst; centre glides from hz0 to hz1.
Buffer NoiseSweep(double hz0, double hz1, double q, double seconds, Rng& rng, double attack,
                  double tau);
// Sparkle: a few tiny high bells scattered over `seconds`.
Buffer Sparkle(double baseHz, double seconds, int count, Rng& rng);

}  // namespace soundgen
