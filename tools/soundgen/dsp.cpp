/*
 * Supplies the building blocks for synthesised sound: random numbers, envelopes, oscillators,
 * filters, noise, reverb and mixing. Oscillators and envelopes give one value per call, while the
 * other tools fill or change whole buffers of samples. For seamless loops, the circular and wrap
 * options treat a buffer as one period of an endless sound, so what runs past the end carries on
 * at the start.
 */
#include "tools/soundgen/dsp.h"

#include <algorithm>
#include <array>

namespace soundgen {

// A PCG generator: a 64-bit linear step, with the output mixed from the old state. The top five
// bits choose a rotation from 0 to 31. The mask turns the left shift of 32 at rotation 0 into 0,
// as shifting by the full width is undefined.
uint32_t Rng::Next() {
  uint64_t old = state_;
  state_ = old * 6364136223846793005ULL + 1442695040888963407ULL;
  uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
  uint32_t rot = static_cast<uint32_t>(old >> 59u);
  return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
}

double Rng::Gauss() {
  // Each uniform has variance 1/12; four of them centred have variance 1/3.
  double s = Uniform() + Uniform() + Uniform() + Uniform() - 2.0;
  // Multiplying by the root of 3 brings the variance from 1/3 to 1. Unlike a true normal
  // distribution the result is bounded, at about 3.46 either way.
  return s * std::sqrt(3.0);
}

// hold is the time of release counted from the note's start, not the length of the sustain. decay
// and release are time constants: after one of them, 37% of the distance is left. Release starts
// from the level reached, so with attack 0.1 and hold 0.05 it falls from 0.5 without a jump.
double Adsr(double t, double attack, double decay, double sustain, double hold, double release) {
  if (t < 0) return 0;
  auto held = [&](double u) {
    if (u < attack) return u / attack;
    return sustain + (1.0 - sustain) * std::exp(-(u - attack) / std::max(decay, 1e-6));
  };
  if (t < hold) return held(t);
  return held(hold) * std::exp(-(t - hold) / std::max(release, 1e-6));
}

double Perc(double t, double attack, double tau) {
  if (t < 0) return 0;
  // Raised-cosine attack: a straight ramp turns into the decay with a corner
  // that ticks audibly on a dark, quiet background.
  if (t < attack) return SmoothStep(t / attack);
  // Both branches give 1 at t = attack, so the curve is continuous. tau must be above zero.
  return std::exp(-(t - attack) / tau);
}

double SmoothStep(double x) {
  x = std::clamp(x, 0.0, 1.0);
  return 0.5 - 0.5 * std::cos(std::numbers::pi * x);
}

// phase is in cycles, not radians. Few harmonics keep it soft and a little below full height:
// three of them peak at about 0.93.
double SoftTriangle(double phase, int harmonics) {
  // 8/pi^2 * sum (-1)^k sin(2 pi (2k+1) x) / (2k+1)^2
  double s = 0;
  for (int k = 0; k < harmonics; ++k) {
    int n = 2 * k + 1;
    s += ((k & 1) ? -1.0 : 1.0) * std::sin(kTwoPi * n * phase) / (n * n);
  }
  return s * 8.0 / (std::numbers::pi * std::numbers::pi);
}

double SoftTriangleFast(double phase) {
  static constexpr int kSize = 4096;
  static const std::vector<double> table = [] {
    // The extra last entry gives index 4095 a right-hand neighbour to interpolate towards. The
    // table is filled once, on the first call.
    std::vector<double> t(kSize + 1);
    for (int i = 0; i <= kSize; ++i) t[i] = SoftTriangle(static_cast<double>(i) / kSize, 3);
    return t;
  }();
  double x = (phase - std::floor(phase)) * kSize;
  int i = static_cast<int>(x);
  double f = x - i;
  return table[i] + (table[i + 1] - table[i]) * f;
}

double SoftSaw(double phase, int harmonics) {
  double s = 0;
  // A true sawtooth falls off as 1/n; the steeper power makes this one duller. The caller must
  // keep the highest harmonic below half the sample rate, or it folds back as a false tone.
  for (int n = 1; n <= harmonics; ++n) s += std::sin(kTwoPi * n * phase) / std::pow(n, 1.3);
  return s * 0.55;
}

// Dividing by a0 here saves Process from doing it per sample. The stored past samples are left
// alone, so a filter can be retuned while it runs.
void Biquad::Set(double b0, double b1, double b2, double a0, double a1, double a2) {
  b0_ = b0 / a0;
  b1_ = b1 / a0;
  b2_ = b2 / a0;
  a1_ = a1 / a0;
  a2_ = a2 / a0;
}

void Biquad::SetLowpass(double hz, double q) {
  // Capping the frequency at 0.45 of the sample rate keeps w below pi, so al stays positive for a
  // positive q and the filter stays stable.
  double w = kTwoPi * std::min(hz, kRate * 0.45) / kRate, c = std::cos(w), al = std::sin(w) / (2 * q);
  Set((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + al, -2 * c, 1 - al);
}

void Biquad::SetHighpass(double hz, double q) {
  double w = kTwoPi * std::min(hz, kRate * 0.45) / kRate, c = std::cos(w), al = std::sin(w) / (2 * q);
  Set((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + al, -2 * c, 1 - al);
}

void Biquad::SetBandpass(double hz, double q) {
  double w = kTwoPi * std::min(hz, kRate * 0.45) / kRate, c = std::cos(w), al = std::sin(w) / (2 * q);
  Set(al, 0, -al, 1 + al, -2 * c, 1 - al);
}

void Biquad::SetPeak(double hz, double q, double gainDb) {
  // a is the square root of the linear gain, because the peak is reached through a in the
  // numerator and again in the denominator. At 6 dB a is about 1.41 and the peak about 2; at 0 dB
  // the filter changes nothing.
  double a = std::pow(10.0, gainDb / 40.0);
  double w = kTwoPi * std::min(hz, kRate * 0.45) / kRate, c = std::cos(w), al = std::sin(w) / (2 * q);
  Set(1 + al * a, -2 * c, 1 - al * a, 1 + al / a, -2 * c, 1 - al / a);
}

float Biquad::Process(float xf) {
  double x = xf;
  double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
  // The older sample must move first, or both slots would hold the newest one.
  x2_ = x1_;
  x1_ = x;
  y2_ = y1_;
  y1_ = y;
  return static_cast<float>(y);
}

namespace {

void RunFilter(Buffer& b, Biquad& f, bool circular) {
  if (circular) {
    // A first pass with its output dropped leaves the filter as if the loop had already been
    // playing, so the written pass has no start-up jump at the seam.
    for (float s : b) f.Process(s);
  }
  for (float& s : b) s = f.Process(s);
}

}  // namespace

void Lowpass(Buffer& b, double hz, double q, bool circular) {
  Biquad f;
  f.SetLowpass(hz, q);
  RunFilter(b, f, circular);
}

void Highpass(Buffer& b, double hz, double q, bool circular) {
  Biquad f;
  f.SetHighpass(hz, q);
  RunFilter(b, f, circular);
}

Buffer WhiteNoise(int n, Rng& rng) {
  Buffer b(n);
  for (float& s : b) s = static_cast<float>(rng.Bipolar());
  return b;
}

Buffer PinkNoise(int n, Rng& rng) {
  Buffer b(n);
  double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
  for (float& s : b) {
    double w = rng.Bipolar();
    // Six one-pole filters with different memories add up to roughly the 3 dB per octave fall of
    // pink noise. b6 is set after the sum, so it adds the previous sample's noise.
    b0 = 0.99886 * b0 + w * 0.0555179;
    b1 = 0.99332 * b1 + w * 0.0750759;
    b2 = 0.96900 * b2 + w * 0.1538520;
    b3 = 0.86650 * b3 + w * 0.3104856;
    b4 = 0.55000 * b4 + w * 0.5329522;
    b5 = -0.7616 * b5 - w * 0.0168980;
    s = static_cast<float>((b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362) * 0.2);
    b6 = w * 0.115926;
  }
  return b;
}

Buffer BrownNoise(int n, Rng& rng) {
  Buffer b(n);
  double y = 0;
  for (float& s : b) {
    // The factor 0.995 makes the running sum leak, with a memory of about 200 samples, so it
    // cannot drift away.
    y = 0.995 * y + 0.1 * rng.Bipolar();
    s = static_cast<float>(y * 0.6);
  }
  return b;
}

namespace {

// Comb with a one-pole low-pass in its loop (Freeverb's "damping").
struct Comb {
  std::vector<float> line;
  size_t pos = 0;
  float store = 0;
  float Process(float in, float feedback, float damp) {
    float out = line[pos];
    // damp 0 passes the echo unchanged; higher values dull it more on each trip round the line.
    store = out * (1 - damp) + store * damp;
    line[pos] = in + store * feedback;
    pos = (pos + 1) % line.size();
    return out;
  }
};

struct Allpass {
  std::vector<float> line;
  size_t pos = 0;
  float Process(float in) {
    float buffered = line[pos];
    float out = buffered - in;
    line[pos] = in + buffered * 0.5f;
    pos = (pos + 1) % line.size();
    return out;
  }
};

}  // namespace

Buffer Reverb(const Buffer& in, double roomSize, double damping, bool circular) {
  // Delay lengths in samples at 44.1 kHz (Freeverb's tuning).
  static constexpr std::array<int, 8> kComb = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
  static constexpr std::array<int, 4> kAllpass = {556, 441, 341, 225};
  std::vector<Comb> combs;
  for (int len : kComb) combs.push_back({std::vector<float>(len, 0.f)});
  std::vector<Allpass> allpasses;
  for (int len : kAllpass) allpasses.push_back({std::vector<float>(len, 0.f)});
  // Feedback must stay below 1 or the tail grows: roomSize 1 gives 0.98, and about 1.07 would
  // reach 1.
  const float feedback = static_cast<float>(0.7 + 0.28 * roomSize);
  const float damp = static_cast<float>(damping * 0.4);
  const size_t n = in.size();
  Buffer out(n, 0.f);
  if (n == 0) return out;
  // For a loop, run the period several times so the tail of each pass feeds
  // the next, and keep the last pass: that is the steady state of the loop.
  // The tail falls 60 dB in about 2.5 s at the largest room size.
  int passes = 1;
  // Covers at least three seconds before the kept pass: a one-second loop runs four times, a
  // half-second loop seven. The empty buffer has returned above, so n is not zero.
  if (circular) passes = 1 + static_cast<int>(std::ceil(3.0 * kRate / static_cast<double>(n)));
  for (int p = 0; p < passes; ++p) {
    for (size_t i = 0; i < n; ++i) {
      float x = in[i] * 0.015f;
      float acc = 0;
      // The combs run side by side and are summed, then the allpasses follow in series to blur the
      // echoes. Their lines keep their contents between passes. Without circular, a tail beyond
      // the input's length is cut off.
      for (Comb& c : combs) acc += c.Process(x, feedback, damp);
      for (Allpass& a : allpasses) acc = a.Process(acc);
      if (p == passes - 1) out[i] = acc;
    }
  }
  return out;
}

void Mix(Buffer& dst, const Buffer& src, int at, double gain, bool wrap) {
  const long n = static_cast<long>(dst.size());
  if (n == 0) return;
  for (size_t i = 0; i < src.size(); ++i) {
    long j = at + static_cast<long>(i);
    if (wrap) {
      j %= n;
      // C++ remainders keep the sign: in a buffer of 10, position -3 stays -3 and becomes 7 here.
      // A source longer than dst folds over itself.
      if (j < 0) j += n;
    } else if (j < 0 || j >= n) {
      continue;
    }
    dst[j] += static_cast<float>(src[i] * gain);
  }
}

void Scale(Buffer& b, double gain) {
  for (float& s : b) s = static_cast<float>(s * gain);
}

double Peak(const Buffer& b) {
  // An empty or silent buffer gives 0, so check before dividing by the result.
  double p = 0;
  for (float s : b) p = std::max(p, static_cast<double>(std::fabs(s)));
  return p;
}

}  // namespace soundgen
