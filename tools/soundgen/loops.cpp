// Seamless loops for sounds that run as long as an action lasts: pouring,
// water, blending, the freezer, drinking.
//
// How the seam is hidden: every slow modulation completes a whole number of
// cycles per loop, tones use frequencies with a whole number of cycles per
// loop, noise beds are rendered a little longer and their overhang is
// cross-faded into the start, and scattered events (bubbles, clunks) are
// mixed with wrap-around so one that rings past the end continues at the
// start.
#include <functional>

#include "tools/soundgen/clips.h"
#include "tools/soundgen/voices.h"

namespace soundgen {

namespace {

constexpr double kOverhang = 0.3;  // seconds of noise cross-faded into the start

// Renders `bed` for the loop length plus the overhang and folds it into one
// seamless period.
Buffer NoiseBed(double seconds, const std::function<Buffer(int)>& bed) {
  const int n = Samples(seconds);
  Buffer b = bed(n + Samples(kOverhang));
  CrossfadeLoop(b, n);
  return b;
}

// Smooth periodic modulation in [1 - depth, 1 + depth]-ish: a few sines with
// whole cycle counts per loop and fixed phases.
struct Lfo {
  struct Part {
    int cycles;
    double amp, phase;
  };
  std::vector<Part> parts;
  double At(double t, double loopSeconds) const {
    double s = 0;
    for (const Part& p : parts) s += p.amp * std::sin(kTwoPi * (p.cycles * t / loopSeconds + p.phase));
    return s;
  }
};

// A bubble with pitch, length and rise drawn in that order (written out
// because the order of evaluation of function arguments is unspecified).
Buffer RandomBubble(Rng& r, std::pair<double, double> hz, std::pair<double, double> seconds,
                    std::pair<double, double> rise) {
  double h = r.Range(hz.first, hz.second);
  double s = r.Range(seconds.first, seconds.second);
  double k = r.Range(rise.first, rise.second);
  return Bubble(h, s, k);
}

// Scatters `count` events over the loop, each rendered by `make`, wrapped.
void Scatter(Buffer& b, int count, Rng& rng, const std::function<Buffer(Rng&)>& make, double gainLo,
             double gainHi) {
  for (int k = 0; k < count; ++k) {
    int at = static_cast<int>(rng.Uniform() * b.size());
    Buffer e = make(rng);
    Mix(b, e, at, rng.Range(gainLo, gainHi), true);
  }
}

}  // namespace

Buffer RenderFillCup() {
  // Slush pouring: a soft, grainy stream with lazy gloops of bubbles.
  const double L = 2.0;
  Rng rng(201);
  const Lfo swell{{{3, 0.18, 0.1}, {5, 0.1, 0.6}, {8, 0.06, 0.3}}};
  Buffer b = NoiseBed(L, [&](int n) {
    Buffer s = PinkNoise(n, rng);
    Biquad bp;
    bp.SetBandpass(900, 0.7);
    for (float& x : s) x = bp.Process(x);
    Lowpass(s, 2600);
    return s;
  });
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<float>(b[i] * (1.0 + swell.At(i / double(kRate), L)));
  Buffer bubbles(b.size(), 0.f);
  Scatter(bubbles, 40, rng, [](Rng& r) { return RandomBubble(r, {180, 420}, {0.06, 0.12}, {1.5, 3.0}); },
          0.3, 0.7);
  Scale(b, 0.6);
  Mix(b, bubbles, 0, 0.8);
  Mix(b, Reverb(b, 0.3, 0.6, true), 0, 0.3, true);
  return b;
}

Buffer RenderFillFlavor() {
  // Thick slush filling a big container: lower, rounder, slower gloops.
  const double L = 2.0;
  Rng rng(202);
  const Lfo swell{{{2, 0.2, 0.0}, {4, 0.1, 0.4}, {7, 0.05, 0.8}}};
  Buffer b = NoiseBed(L, [&](int n) {
    Buffer s = BrownNoise(n, rng);
    Buffer p = PinkNoise(n, rng);
    Biquad bp;
    bp.SetBandpass(1300, 1.0);
    for (int i = 0; i < n; ++i) s[i] += 0.25f * bp.Process(p[i]);
    Lowpass(s, 900);
    Highpass(s, 60);
    return s;
  });
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<float>(b[i] * (1.0 + swell.At(i / double(kRate), L)));
  Buffer gloops(b.size(), 0.f);
  Scatter(gloops, 22, rng, [](Rng& r) { return RandomBubble(r, {110, 240}, {0.1, 0.18}, {1.0, 2.0}); },
          0.4, 0.8);
  Scale(b, 0.6);
  Mix(b, gloops, 0, 0.8);
  Mix(b, Reverb(b, 0.35, 0.6, true), 0, 0.3, true);
  return b;
}

Buffer RenderWater() {
  // Clear water from a pitcher: a light stream carrying lots of small bubbles.
  const double L = 2.0;
  Rng rng(203);
  const Lfo swell{{{4, 0.12, 0.2}, {9, 0.08, 0.7}}};
  Buffer b = NoiseBed(L, [&](int n) {
    Buffer s = WhiteNoise(n, rng);
    Biquad bp;
    bp.SetBandpass(2200, 0.6);
    for (float& x : s) x = bp.Process(x);
    Lowpass(s, 4000);
    Scale(s, 0.45);
    return s;
  });
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<float>(b[i] * (1.0 + swell.At(i / double(kRate), L)));
  Buffer bubbles(b.size(), 0.f);
  Scatter(bubbles, 110, rng, [](Rng& r) { return RandomBubble(r, {600, 1800}, {0.025, 0.06}, {2.0, 5.0}); },
          0.2, 0.6);
  Mix(b, bubbles, 0, 0.9);
  Mix(b, Reverb(b, 0.3, 0.5, true), 0, 0.3, true);
  return b;
}

Buffer RenderBlender() {
  // A toy blender: a round motor hum that wobbles, with churning ice.
  const double L = 2.0;
  Rng rng(204);
  const int n = Samples(L);
  Buffer b(n, 0.f);
  // Motor: 120 Hz (240 cycles per loop) with a wobble of whole cycles, so
  // the phase returns to its start at the loop point.
  double phase = 0;
  const Lfo wobble{{{6, 1.0, 0.0}}};
  const Lfo churn{{{12, 0.35, 0.25}, {6, 0.2, 0.5}}};
  for (int i = 0; i < n; ++i) {
    double t = i / double(kRate);
    phase += (120.0 + 3.0 * wobble.At(t, L)) / kRate;
    b[i] = static_cast<float>(SoftSaw(phase, 10) * (0.8 + 0.2 * churn.At(t, L)));
  }
  Lowpass(b, 1800, 0.7071, true);
  Buffer swirl = NoiseBed(L, [&](int m) {
    Buffer s = PinkNoise(m, rng);
    Biquad bp;
    bp.SetBandpass(800, 0.8);
    for (float& x : s) x = bp.Process(x);
    Lowpass(s, 2500);
    return s;
  });
  for (int i = 0; i < n; ++i) swirl[i] = static_cast<float>(swirl[i] * (1.0 + 2.0 * churn.At(i / double(kRate), L)));
  Mix(b, swirl, 0, 1.0);
  Buffer chunks(n, 0.f);
  Scatter(chunks, 16, rng, [](Rng& r) { return Thump(r.Range(250, 450), 0.05, 0.6); }, 0.2, 0.5);
  Mix(b, chunks, 0, 1.0);
  Mix(b, Reverb(b, 0.25, 0.6, true), 0, 0.25, true);
  return b;
}

Buffer RenderFreezerOn() {
  // The freezer humming along, with frosty twinkles: cosy, not mechanical.
  const double L = 3.0;
  Rng rng(205);
  const int n = Samples(L);
  Buffer b(n, 0.f);
  // 100 Hz and 100.333 Hz (300 and 301 cycles per loop) beat once per 3 s,
  // so the hum breathes; the harmonics keep it audible on small speakers.
  for (int i = 0; i < n; ++i) {
    double t = i / double(kRate);
    double hum = Sine(100.0 * t) + 0.9 * Sine(301.0 / L * t) + 0.5 * Sine(200.0 * t) + 0.35 * Sine(602.0 / L * t) +
                 0.15 * Sine(300.0 * t);
    b[i] = static_cast<float>(0.35 * hum);
  }
  Buffer air = NoiseBed(L, [&](int m) {
    Buffer s = PinkNoise(m, rng);
    Lowpass(s, 1200);
    return s;
  });
  Mix(b, air, 0, 0.5);
  Buffer frost(n, 0.f);
  const double notes[] = {2093.0, 2349.3, 2637.0, 3136.0, 3520.0};
  for (int k = 0; k < 5; ++k) Mix(frost, Bell(notes[(k * 3) % 5], 0.5, 0.2), Samples(0.25 + 0.6 * k), 0.35, true);
  Mix(b, frost, 0, 0.5);
  Mix(b, Reverb(b, 0.4, 0.5, true), 0, 0.3, true);
  return b;
}

Buffer RenderDrinkSlush() {
  // Slurping through a straw: pulses of airy suction with a gurgle under it.
  const double L = 2.0;
  Rng rng(206);
  const int n = Samples(L);
  const Lfo pulse{{{5, 1.0, 0.0}}};      // five sips per loop
  const Lfo sweep{{{5, 1.0, 0.15}}};     // each sip rises in pitch
  // The sweep is periodic in the loop, so the overhang folded into the start
  // carries the same filter motion as the start itself.
  Buffer b = NoiseBed(L, [&](int m) {
    Buffer s = PinkNoise(m, rng);
    Biquad bp;
    for (int i = 0; i < m; ++i) {
      if (i % 32 == 0) bp.SetBandpass(900 * std::pow(1.6, sweep.At(i / double(kRate), L)), 2.0);
      s[i] = bp.Process(s[i]);
    }
    return s;
  });
  for (int i = 0; i < n; ++i) {
    double t = i / double(kRate);
    double p = 0.5 + 0.5 * pulse.At(t, L);
    b[i] = static_cast<float>(b[i] * (0.15 + p * p));
  }
  Buffer gurgle(n, 0.f);
  Scatter(gurgle, 18, rng, [](Rng& r) { return RandomBubble(r, {220, 500}, {0.05, 0.1}, {2.0, 4.0}); },
          0.3, 0.7);
  Mix(b, gurgle, 0, 0.3);
  Mix(b, Reverb(b, 0.25, 0.6, true), 0, 0.25, true);
  return b;
}

}  // namespace soundgen
