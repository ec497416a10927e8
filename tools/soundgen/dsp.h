#pragma once
// Building blocks of the sound generator: a seeded random source, oscillators,
// envelopes, filters and a small reverb. Everything works on mono float
// buffers at kRate samples per second, full scale = 1.0.
//
// Determinism: nothing here reads the clock or std::random_device, and the
// random source is our own (std:: distributions differ between standard
// libraries), so a given seed renders the same samples on every machine.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace soundgen {

inline constexpr int kRate = 44100;
inline constexpr double kTwoPi = 2.0 * std::numbers::pi;

using Buffer = std::vector<float>;

inline int Samples(double seconds) { return static_cast<int>(std::lround(seconds * kRate)); }
inline double DbToGain(double db) { return std::pow(10.0, db / 20.0); }
inline double GainToDb(double gain) { return 20.0 * std::log10(gain > 1e-12 ? gain : 1e-12); }
// Equal-tempered pitch: MIDI note 69 = A4 = 440 Hz.
inline double MidiHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// PCG32 (O'Neill): small, fast, and identical everywhere for one seed.
class Rng {
 public:
  explicit Rng(uint64_t seed) { state_ = seed * 6364136223846793005ULL + 1442695040888963407ULL; Next(); }
  uint32_t Next();
  double Uniform() { return Next() * (1.0 / 4294967296.0); }            // [0, 1)
  double Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
  double Bipolar() { return 2.0 * Uniform() - 1.0; }                    // [-1, 1)
  // Approximately normal (sum of four uniforms, variance scaled to 1).
  double Gauss();

 private:
  uint64_t state_;
};

// --- Envelopes ---------------------------------------------------------------

// Attack-decay-sustain-release over a note that is held for `hold` seconds;
// returns the level at time t (seconds from note start). Linear attack,
// exponential decay towards sustain, exponential release after `hold`.
double Adsr(double t, double attack, double decay, double sustain, double hold, double release);
// Short smooth attack then exponential decay with time constant `tau` seconds.
double Perc(double t, double attack, double tau);
// Smooth 0..1 raised-cosine ramp of x in [0, 1].
double SmoothStep(double x);

// --- Oscillators (phase in cycles, wraps at 1) --------------------------------

inline double Sine(double phase) { return std::sin(kTwoPi * phase); }
// Triangle, band-limited by construction (odd harmonics falling as 1/n^2,
// first `harmonics` odd partials) so it stays soft at high pitch.
double SoftTriangle(double phase, int harmonics = 4);
// SoftTriangle(phase, 3) read from a table (linear interpolation): for voices
// that run many oscillators for seconds, such as the music's pad.
double SoftTriangleFast(double phase);
// Saw with `harmonics` partials and a 1/n^1.3 roll-off: buzzy but not harsh.
double SoftSaw(double phase, int harmonics);

// --- Filters -------------------------------------------------------------------

// RBJ biquad. Set* may be called every sample for sweeps (coefficients only).
class Biquad {
 public:
  void SetLowpass(double hz, double q = 0.7071);
  void SetHighpass(double hz, double q = 0.7071);
  void SetBandpass(double hz, double q);   // 0 dB peak gain
  void SetPeak(double hz, double q, double gainDb);
  float Process(float x);
  void Reset() { x1_ = x2_ = y1_ = y2_ = 0; }

 private:
  void Set(double b0, double b1, double b2, double a0, double a1, double a2);
  double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// One-pole low-pass; cutoff in Hz.
class OnePole {
 public:
  explicit OnePole(double hz = 1000) { SetCutoff(hz); }
  void SetCutoff(double hz) { a_ = 1.0 - std::exp(-kTwoPi * hz / kRate); }
  float Process(float x) { y_ += a_ * (x - y_); return static_cast<float>(y_); }

 private:
  double a_ = 1, y_ = 0;
};

// Runs a whole buffer through a filter in place. With `circular` the buffer
// is one loop period: the filter runs over it once to settle, then again for
// the output, so its state at the seam is continuous.
void Lowpass(Buffer& b, double hz, double q = 0.7071, bool circular = false);
void Highpass(Buffer& b, double hz, double q = 0.7071, bool circular = false);

// --- Noise -------------------------------------------------------------------

Buffer WhiteNoise(int n, Rng& rng);
Buffer PinkNoise(int n, Rng& rng);    // -3 dB/octave (Kellet's filter)
Buffer BrownNoise(int n, Rng& rng);   // -6 dB/octave, leaky integrator

// --- Reverb --------------------------------------------------------------------

// Mono Schroeder-Moorer reverb (eight damped combs, four all-passes), a soft
// room. Returns only the wet signal, same length as the input. With
// `circular` the input is treated as one period of a loop, so the tail of
// the end rings into the start and the result loops seamlessly.
Buffer Reverb(const Buffer& in, double roomSize, double damping, bool circular);

// --- Mixing --------------------------------------------------------------------

// Adds src * gain into dst starting at sample `at`; with `wrap` the part past
// the end continues at the start (loops), otherwise it is cut off.
void Mix(Buffer& dst, const Buffer& src, int at, double gain, bool wrap = false);
void Scale(Buffer& b, double gain);
double Peak(const Buffer& b);

}  // namespace soundgen
