#include "tools/soundgen/master.h"

#include <algorithm>
#include <deque>

namespace soundgen {

double ActiveRms(const Buffer& b) {
  std::vector<double> blockMs;  // mean square per block
  std::vector<size_t> blockLen;
  for (size_t i = 0; i < b.size(); i += kBlock) {
    size_t end = std::min(b.size(), i + kBlock);
    double s = 0;
    for (size_t j = i; j < end; ++j) s += static_cast<double>(b[j]) * b[j];
    blockMs.push_back(s / static_cast<double>(end - i));
    blockLen.push_back(end - i);
  }
  if (blockMs.empty()) return 0;
  double loudest = *std::max_element(blockMs.begin(), blockMs.end());
  double floorMs = loudest * std::pow(10.0, -kActiveRangeDb / 10.0);
  double sum = 0;
  size_t count = 0;
  for (size_t k = 0; k < blockMs.size(); ++k) {
    if (blockMs[k] >= floorMs) {
      sum += blockMs[k] * static_cast<double>(blockLen[k]);
      count += blockLen[k];
    }
  }
  return count ? std::sqrt(sum / static_cast<double>(count)) : 0;
}

double Mean(const Buffer& b) {
  double s = 0;
  for (float x : b) s += x;
  return b.empty() ? 0 : s / static_cast<double>(b.size());
}

void CrossfadeLoop(Buffer& b, int loopLength) {
  const int extra = static_cast<int>(b.size()) - loopLength;
  for (int i = 0; i < extra; ++i) {
    double a = (i + 0.5) / extra * std::numbers::pi / 2;
    b[i] = static_cast<float>(b[i] * std::sin(a) + b[loopLength + i] * std::cos(a));
  }
  b.resize(loopLength);
}

void RotateToZeroCrossing(Buffer& b, int searchSamples) {
  const int n = static_cast<int>(b.size());
  if (n < 4) return;
  // Candidates: the whole loop, or within +-searchSamples of the current start.
  const int from = searchSamples > 0 ? -std::min(searchSamples, n / 2) : 0;
  const int to = searchSamples > 0 ? std::min(searchSamples, n / 2) : n;
  auto at = [&](int i) { return b[((i % n) + n) % n]; };
  const int w = 88;  // +-2 ms of surroundings
  int best = 0;
  double bestScore = 1e30;
  for (int i = from; i < to; ++i) {
    float prev = at(i - 1), cur = at(i);
    if (!(prev < 0 && cur >= 0)) continue;
    double loud = 0;
    for (int k = -w; k <= w; ++k) loud += std::fabs(at(i + k));
    // Quiet surroundings (mean |x|) and a gentle slope (the step across the
    // crossing, which becomes the step across the seam) both hide the seam.
    double score = loud / (2 * w + 1) + 4.0 * (cur - prev);
    if (score < bestScore) {
      bestScore = score;
      best = i;
    }
  }
  best = ((best % n) + n) % n;
  if (best > 0) std::rotate(b.begin(), b.begin() + best, b.end());
}

namespace {

// Minimum over a centred window of +-radius (edges clamp to what exists).
std::vector<double> SlidingMin(const std::vector<double>& v, int radius) {
  const int n = static_cast<int>(v.size());
  std::vector<double> out(n);
  std::deque<int> q;  // indices with increasing values
  int next = 0;
  for (int i = 0; i < n; ++i) {
    int hi = std::min(n - 1, i + radius);
    while (next <= hi) {
      while (!q.empty() && v[q.back()] >= v[next]) q.pop_back();
      q.push_back(next++);
    }
    while (q.front() < i - radius) q.pop_front();
    out[i] = v[q.front()];
  }
  return out;
}

std::vector<double> BoxAverage(const std::vector<double>& v, int radius) {
  const int n = static_cast<int>(v.size());
  std::vector<double> prefix(n + 1, 0.0);
  for (int i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + v[i];
  std::vector<double> out(n);
  for (int i = 0; i < n; ++i) {
    int lo = std::max(0, i - radius), hi = std::min(n - 1, i + radius);
    out[i] = (prefix[hi + 1] - prefix[lo]) / (hi - lo + 1);
  }
  return out;
}

}  // namespace

void Compress(Buffer& b, double thresholdLin, double ratio, double releaseSeconds, bool circular) {
  const int n = static_cast<int>(b.size());
  if (n == 0) return;
  // A loop is padded with its own wrap-around so the gain curve at the seam
  // sees the same neighbourhood from both sides.
  const int pad = circular ? std::min(n, Samples(0.5)) : 0;
  std::vector<double> x(n + 2 * pad);
  for (int i = 0; i < n + 2 * pad; ++i) x[i] = b[((i - pad) % n + n) % n];

  std::vector<double> want(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    double a = std::fabs(x[i]);
    want[i] = a > thresholdLin ? std::pow(thresholdLin / a, 1.0 - 1.0 / ratio) : 1.0;
  }
  // Look-ahead of 2 ms: a minimum over +-2r followed by two +-r averages
  // never exceeds the wanted gain at any sample, so no peak slips through,
  // and the gain moves smoothly (no clicks from the compressor itself).
  const int r = Samples(0.001);
  std::vector<double> g = BoxAverage(BoxAverage(SlidingMin(want, 2 * r), r), r);
  // Release: the gain may fall at once but rises only at the release rate.
  const double rel = 1.0 - std::exp(-1.0 / (releaseSeconds * kRate));
  double state = g.empty() ? 1.0 : g[0];
  for (double& v : g) {
    state = std::min(v, state + (1.0 - state) * rel);
    v = state;
  }
  // Where the release curve meets a falling gain the slope of the gain jumps,
  // which is a tiny click on a loud low note; one more average rounds that
  // corner off (the peak it may let through is within a fraction of a dB, and
  // mastering normalises the peak after every pass anyway).
  g = BoxAverage(g, r);
  for (int i = 0; i < n; ++i) b[i] = static_cast<float>(x[i + pad] * g[i + pad]);
}

namespace {

void FadeEdges(Buffer& b, double inSeconds, double outSeconds) {
  const int n = static_cast<int>(b.size());
  const int fi = std::min(n, Samples(inSeconds)), fo = std::min(n, Samples(outSeconds));
  for (int i = 0; i < fi; ++i) b[i] = static_cast<float>(b[i] * SmoothStep(static_cast<double>(i) / fi));
  for (int i = 0; i < fo; ++i) {
    b[n - 1 - i] = static_cast<float>(b[n - 1 - i] * SmoothStep(static_cast<double>(i) / fo));
  }
}

// Cuts a one-shot after its last sample above -60 dB of the peak (plus 20 ms).
void TrimTail(Buffer& b) {
  const double floor = Peak(b) * DbToGain(-60.0);
  size_t last = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    if (std::fabs(b[i]) > floor) last = i;
  }
  b.resize(std::min(b.size(), last + 1 + Samples(0.02)));
}

void RemoveMean(Buffer& b) {
  const double m = Mean(b);
  for (float& s : b) s = static_cast<float>(s - m);
}

void NormalisePeak(Buffer& b) {
  const double p = Peak(b);
  if (p > 0) Scale(b, DbToGain(kPeakDb) / p);
}

}  // namespace

MasterReport Master(Buffer& b, ClipKind kind, double targetRmsDb, int rotateSearch) {
  MasterReport rep;
  for (float s : b) {
    if (!std::isfinite(s)) {
      rep.error = "rendered NaN or infinity";
      rep.fatal = true;
      return rep;
    }
  }
  if (b.empty() || Peak(b) <= 0) {
    rep.error = "rendered silence";
    rep.fatal = true;
    return rep;
  }
  const bool loop = kind == ClipKind::Loop;
  auto shapeEdges = [&] {
    RemoveMean(b);
    if (!loop) FadeEdges(b, 0.0015, 0.012);
    NormalisePeak(b);
  };
  if (loop) {
    RotateToZeroCrossing(b, rotateSearch);
  } else {
    TrimTail(b);
  }
  shapeEdges();
  const double targetCrest = kPeakDb - targetRmsDb;
  rep.rawCrestDb = kPeakDb - GainToDb(ActiveRms(b));
  // Each pass pulls the peaks down by most of the remaining excess; peaks
  // are then raised back to kPeakDb, which lifts the active RMS.
  for (int pass = 0; pass < 40; ++pass) {
    double crest = kPeakDb - GainToDb(ActiveRms(b));
    if (crest <= targetCrest + 0.25) break;
    double excess = crest - targetCrest;
    Compress(b, DbToGain(kPeakDb - std::min(excess, 6.0)), 8.0, 0.06, loop);
    shapeEdges();
    ++rep.compressPasses;
  }
  // Too dense a one-shot (a sustained tone at full level) is made more
  // percussive instead: an exponential decay from its peak onwards, with the
  // time constant found by bisection, so the body sits below the attack.
  double crest = kPeakDb - GainToDb(ActiveRms(b));
  if (!loop && crest < targetCrest - 0.75) {
    size_t peakAt = 0;
    for (size_t i = 0; i < b.size(); ++i) {
      if (std::fabs(b[i]) > std::fabs(b[peakAt])) peakAt = i;
    }
    const Buffer original = b;
    // Seconds; shorter = more percussive. Below 40 ms a tone turns into a tick.
    double lo = 0.04, hi = b.size() / double(kRate) * 4;
    for (int it = 0; it < 30; ++it) {
      double tau = std::sqrt(lo * hi);
      b = original;
      for (size_t i = peakAt; i < b.size(); ++i) b[i] = static_cast<float>(b[i] * std::exp(-static_cast<double>(i - peakAt) / (tau * kRate)));
      shapeEdges();
      crest = kPeakDb - GainToDb(ActiveRms(b));
      if (std::fabs(crest - targetCrest) < 0.1) break;
      (crest < targetCrest ? hi : lo) = tau;
    }
    rep.shapedTau = std::sqrt(lo * hi);
  }
  rep.peakDb = GainToDb(Peak(b));
  rep.rmsDb = GainToDb(ActiveRms(b));
  rep.crestDb = rep.peakDb - rep.rmsDb;
  if (std::fabs(rep.rmsDb - targetRmsDb) > 1.25) {
    rep.error = "active RMS " + std::to_string(rep.rmsDb) + " dBFS, too far from the target " +
                std::to_string(targetRmsDb) + " dBFS (too dense a sound to meet the peak rule)";
  }
  return rep;
}

}  // namespace soundgen
