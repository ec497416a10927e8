/*
 * Synthesises single notes and effects sample by sample: a voice sizes its buffer from a duration,
 * fills it from oscillators, filtered noise or a recirculating delay line, and hands it to Tapered
 * on return. Where the pitch moves, the phase is summed per sample instead of computed from t.
 * Random voices draw from the caller's Rng by reference, so changing the order of calls or the
 * number of draws alters every later sound from that generator.
 */
#include "tools/soundgen/voices.h"

#include <algorithm>
#include <utility>

namespace soundgen {

namespace {

// Every voice ends in silence: the last `fraction` of the buffer (at least
// 5 ms) fades out with a raised cosine, so a voice still ringing when its
// buffer ends does not stop with a click.
Buffer Tapered(Buffer b, double fraction) {
  const size_t n = b.size();
  // The cap at n keeps a buffer shorter than 5 ms in bounds; an empty one gives len 0 and skips
  // the loop.
  const size_t len = std::min(n, std::max(static_cast<size_t>(Samples(0.005)), static_cast<size_t>(n * fraction)));
  for (size_t i = 0; i < len; ++i) {
    b[n - 1 - i] = static_cast<float>(b[n - 1 - i] * SmoothStep(static_cast<double>(i) / len));
  }
  return b;
}

}  // namespace

Buffer Bell(double hz, double seconds, double brightness) {
  struct Partial {
    double ratio, gain, tau;
  };
  // Ratios of a free bar; the gains keep the upper ones gentle.
  const Partial partials[] = {{1.0, 1.0, 0.45}, {2.76, 0.35, 0.16}, {5.40, 0.18, 0.06}, {2.0, 0.2, 0.3}};
  Buffer b(Samples(seconds));
  for (size_t i = 0; i < b.size(); ++i) {
    double t = static_cast<double>(i) / kRate, s = 0;
    for (int k = 0; k < 4; ++k) {
      const Partial& p = partials[k];
      double f = hz * p.ratio;
      // Partials above 9 kHz are dropped: at 1700 Hz the 5.40 partial (9180 Hz) goes, the 2.76 one
      // (4692 Hz) stays.
      if (f > 9000) continue;
      // Indices 0 and 3 are the fundamental and its octave, which keep their gain whatever the
      // brightness; reordering the table would break this test.
      double g = k == 0 || k == 3 ? p.gain : p.gain * brightness;
      // The table's decay times hold for a 0.8 s bell and scale with length: at 0.4 s the
      // fundamental's 0.45 becomes 0.225.
      s += g * Perc(t, 0.002, p.tau * seconds / 0.8) * Sine(f * t);
    }
    b[i] = static_cast<float>(s);
  }
  return Tapered(std::move(b), 0.35);
}

Buffer Mallet(double hz, double seconds) {
  Buffer b(Samples(seconds));
  for (size_t i = 0; i < b.size(); ++i) {
    double t = static_cast<double>(i) / kRate;
    double body = Perc(t, 0.003, 0.28) * Sine(hz * t);
    double knock = hz * 4 < 8000 ? 0.25 * Perc(t, 0.001, 0.025) * Sine(hz * 4 * t) : 0.0;
    double octave = 0.18 * Perc(t, 0.002, 0.12) * Sine(hz * 2 * t);
    b[i] = static_cast<float>(body + knock + octave);
  }
  return Tapered(std::move(b), 0.25);
}

Buffer Pluck(double hz, double seconds, Rng& rng, double damping) {
  // The delay line holds one period, so pitch is rounded to whole samples: 440 Hz needs 100.2 and
  // gets 100.
  const int period = std::max(2, static_cast<int>(std::lround(kRate / hz)));
  std::vector<float> line(period);
  // Excite with low-passed noise so the attack is soft rather than a zap.
  float lp = 0;
  for (float& s : line) {
    lp += 0.5f * (static_cast<float>(rng.Bipolar()) - lp);
    s = lp;
  }
  Buffer b(Samples(seconds));
  size_t pos = 0;
  float prev = 0;
  // A larger damping argument moves mix towards 1, which averages neighbours less and lets the
  // highs ring longer: 0.5 gives 0.725, 0.7 gives 0.815.
  const float keep = 0.996f, mix = static_cast<float>(0.5 + 0.45 * damping);
  for (float& out : b) {
    float cur = line[pos];
    // Each trip round the line loses 0.4% and some treble. prev is the unfiltered previous sample
    // and carries across the wrap, so the filter sees one continuous signal.
    float next = keep * (mix * cur + (1 - mix) * prev);
    prev = cur;
    line[pos] = next;
    out = cur;
    pos = (pos + 1) % line.size();
  }
  return Tapered(std::move(b), 0.25);
}

Buffer PadNote(double hz, double hold, double release, Rng& rng) {
  Buffer b(Samples(hold + release * 4));
  const double detune[3] = {1.0, 1.0 + 0.0035, 1.0 - 0.0031};
  // Random start phases keep the three detuned copies from lining up at the onset in every note.
  double phase[3] = {rng.Uniform(), rng.Uniform(), rng.Uniform()};
  OnePole lp(1400);
  for (size_t i = 0; i < b.size(); ++i) {
    double t = static_cast<double>(i) / kRate, s = 0;
    for (int k = 0; k < 3; ++k) {
      phase[k] += hz * detune[k] / kRate;
      phase[k] -= std::floor(phase[k]);
      s += SoftTriangleFast(phase[k]);
    }
    double env = Adsr(t, 0.35, 0.6, 0.8, hold, release);
    b[i] = lp.Process(static_cast<float>(s * env / 3));
  }
  return Tapered(std::move(b), 0.1);
}

Buffer BassNote(double hz, double hold) {
  Buffer b(Samples(hold + 0.4));
  for (size_t i = 0; i < b.size(); ++i) {
    double t = static_cast<double>(i) / kRate;
    double env = Adsr(t, 0.012, 0.25, 0.55, hold, 0.08);
    b[i] = static_cast<float>(env * (Sine(hz * t) + 0.22 * Sine(2 * hz * t) + 0.06 * Sine(3 * hz * t)));
  }
  return Tapered(std::move(b), 0.1);
}

Buffer Bubble(double hz, double seconds, double rise) {
  Buffer b(Samples(seconds));
  double phase = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    double t = static_cast<double>(i) / kRate;
    double f = hz * (1.0 + rise * t);
    // Summing f gives the intended pitch. Sine(f * t) would rise twice as fast: with hz 400 and
    // rise 2, f is 480 at 0.1 s, but that form would sound at 560.
    phase += f / kRate;
    b[i] = static_cast<float>(Perc(t, 0.0015, seconds * 0.3) * Sine(phase));
  }
  return Tapered(std::move(b), 0.2);
}

Buffer Glide(double hz0, double hz1, double seconds, double third) {
  Buffer b(Samples(seconds));
  double phase = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    double t = static_cast<double>(i) / kRate, u = t / seconds;
    // Equal ratios take equal shares of the curve, so 400 to 900 Hz passes 600 halfway. Both
    // frequencies must be above zero.
    double f = hz0 * std::pow(hz1 / hz0, SmoothStep(u));
    phase += f / kRate;
    // Decays like a struck or plucked body (about -24 dB at the end), then a
    // short taper so the glide ends in silence.
    double env = Perc(t, 0.006, seconds * 0.36) * std::min(1.0, (1.0 - u) * 8.0);
    b[i] = static_cast<float>(env * (Sine(phase) + third * Sine(3 * phase)));
  }
  return Tapered(std::move(b), 0.05);
}

Buffer Thump(double hz, double seconds, double drop) {
  Buffer b(Samples(seconds));
  double phase = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    double t = static_cast<double>(i) / kRate;
    // The pitch starts at hz * (1 + drop) and settles towards hz: 55 Hz with drop 1.2 starts at
    // 121 and is near 79 after 30 ms.
    double f = hz * (1.0 + drop * std::exp(-t / 0.03));
    phase += f / kRate;
    b[i] = static_cast<float>(Perc(t, 0.002, seconds * 0.25) * Sine(phase));
  }
  return Tapered(std::move(b), 0.2);
}

Buffer NoiseSweep(double hz0, double hz1, double q, double seconds, Rng& rng, double attack,
                  double tau) {
  Buffer b(Samples(seconds));
  Biquad bp;
  for (size_t i = 0; i < b.size(); ++i) {
    double t = static_cast<double>(i) / kRate, u = t / seconds;
    // Coefficients are refreshed every 32 samples to save work; i = 0 qualifies, so the filter is
    // set before its first sample.
    if (i % 32 == 0) bp.SetBandpass(hz0 * std::pow(hz1 / hz0, u), q);
    b[i] = static_cast<float>(bp.Process(static_cast<float>(rng.Bipolar())) * Perc(t, attack, tau));
  }
  return Tapered(std::move(b), 0.2);
}

Buffer Sparkle(double baseHz, double seconds, int count, Rng& rng) {
  // The extra 0.4 s leaves room for the 0.35 s bell that starts last.
  Buffer b(Samples(seconds + 0.4));
  // Major pentatonic steps above the base, so the sparkle is always in key.
  const int steps[] = {0, 2, 4, 7, 9, 12, 14, 16};
  for (int k = 0; k < count; ++k) {
    double at = seconds * k / std::max(1, count);
    // The modulus must match the number of entries in steps; an entry of 12 doubles baseHz.
    double hz = baseHz * std::pow(2.0, steps[rng.Next() % 8] / 12.0);
    Mix(b, Bell(hz, 0.35, 0.3), Samples(at), 0.5 + 0.3 * rng.Uniform());
  }
  return Tapered(std::move(b), 0.1);
}

}  // namespace soundgen
