#pragma once
// WAV reading, Ogg Vorbis decoding (stb_vorbis: another decoder than the
// libvorbis that wrote the files) and the measurements the clip tests make,
// written apart from the generator so a fault in its writer or its mastering
// cannot hide itself.
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace sound_test {

struct Wav {
  int format = 0, channels = 0, rate = 0, bits = 0;
  std::vector<double> samples;  // first channel, full scale = 1.0
  std::string error;            // empty when the file is a valid PCM WAV
};

inline uint32_t Le(const std::vector<unsigned char>& d, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | d[at + i];
  return v;
}

// Parses RIFF/WAVE from bytes: chunk by chunk, so extra chunks are skipped,
// and checks every size field against the real length.
inline Wav ParseWav(const std::vector<unsigned char>& d) {
  Wav w;
  if (d.size() < 12 || std::string(d.begin(), d.begin() + 4) != "RIFF" ||
      std::string(d.begin() + 8, d.begin() + 12) != "WAVE") {
    w.error = "not a RIFF/WAVE file";
    return w;
  }
  if (Le(d, 4, 4) + 8 != d.size()) {
    w.error = "RIFF size " + std::to_string(Le(d, 4, 4)) + " does not match file size " + std::to_string(d.size());
    return w;
  }
  bool haveFmt = false, haveData = false;
  uint32_t byteRate = 0, blockAlign = 0;
  for (size_t at = 12; at + 8 <= d.size();) {
    std::string id(d.begin() + at, d.begin() + at + 4);
    uint32_t size = Le(d, at + 4, 4);
    size_t body = at + 8;
    if (body + size > d.size()) {
      w.error = "chunk '" + id + "' runs past the end of the file";
      return w;
    }
    if (id == "fmt ") {
      if (size < 16) {
        w.error = "fmt chunk too short";
        return w;
      }
      w.format = static_cast<int>(Le(d, body, 2));
      w.channels = static_cast<int>(Le(d, body + 2, 2));
      w.rate = static_cast<int>(Le(d, body + 4, 4));
      byteRate = Le(d, body + 8, 4);
      blockAlign = Le(d, body + 12, 2);
      w.bits = static_cast<int>(Le(d, body + 14, 2));
      haveFmt = true;
    } else if (id == "data") {
      if (!haveFmt) {
        w.error = "data chunk before fmt chunk";
        return w;
      }
      if (w.format != 1 || w.bits != 16 || w.channels < 1) {
        w.error = "not 16-bit PCM";
        return w;
      }
      if (blockAlign != static_cast<uint32_t>(w.channels * 2) ||
          byteRate != static_cast<uint32_t>(w.rate) * blockAlign) {
        w.error = "inconsistent block align or byte rate";
        return w;
      }
      if (size % blockAlign != 0) {
        w.error = "data size is not a whole number of frames";
        return w;
      }
      for (size_t i = body; i < body + size; i += blockAlign) {
        w.samples.push_back(static_cast<int16_t>(Le(d, i, 2)) / 32768.0);
      }
      haveData = true;
    }
    at = body + size + (size & 1);  // chunks are padded to even length
  }
  if (!haveFmt || !haveData) w.error = "missing fmt or data chunk";
  return w;
}

// Decodes a whole Ogg Vorbis file (format 0 marks "not PCM"; bits 16, the
// decoder's output). The length is the stream's own: the last page's
// granule position, to the sample.
inline Wav DecodeOgg(const std::vector<unsigned char>& d) {
  Wav w;
  int channels = 0, rate = 0;
  short* out = nullptr;
  const int frames = d.empty() ? -1
                               : stb_vorbis_decode_memory(d.data(), static_cast<int>(d.size()), &channels, &rate, &out);
  if (frames < 0 || !out) {
    w.error = "not a decodable Ogg Vorbis file";
    std::free(out);
    return w;
  }
  w.channels = channels;
  w.rate = rate;
  w.bits = 16;
  w.samples.reserve(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) w.samples.push_back(out[static_cast<size_t>(i) * channels] / 32768.0);
  std::free(out);
  return w;
}

inline std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline double ToDb(double lin) { return 20.0 * std::log10(std::max(lin, 1e-12)); }

inline double PeakOf(const std::vector<double>& x) {
  double p = 0;
  for (double s : x) p = std::max(p, std::fabs(s));
  return p;
}

inline double MeanOf(const std::vector<double>& x) {
  double s = 0;
  for (double v : x) s += v;
  return x.empty() ? 0 : s / static_cast<double>(x.size());
}

inline double RmsOf(const std::vector<double>& x, size_t from, size_t to) {
  double s = 0;
  for (size_t i = from; i < to; ++i) s += x[i] * x[i];
  return to > from ? std::sqrt(s / static_cast<double>(to - from)) : 0;
}

// Loudness of the non-silent part: RMS over the 10 ms blocks that are within
// 30 dB of the loudest block (silence before, between and after sounds does
// not dilute it).
inline double ActiveRms(const std::vector<double>& x, int rate) {
  const size_t block = static_cast<size_t>(rate / 100);
  std::vector<std::pair<double, size_t>> blocks;  // mean square, length
  for (size_t i = 0; i < x.size(); i += block) {
    size_t end = std::min(x.size(), i + block);
    double r = RmsOf(x, i, end);
    blocks.push_back({r * r, end - i});
  }
  double loudest = 0;
  for (auto& b : blocks) loudest = std::max(loudest, b.first);
  double sum = 0;
  size_t n = 0;
  for (auto& b : blocks) {
    if (b.first >= loudest * 1e-3) {
      sum += b.first * static_cast<double>(b.second);
      n += b.second;
    }
  }
  return n ? std::sqrt(sum / static_cast<double>(n)) : 0;
}

// Longest run of consecutive samples sitting exactly at the clip's peak
// magnitude: a flat top left by clipping or hard limiting.
inline int LongestRunAtPeak(const std::vector<double>& x) {
  const double p = PeakOf(x);
  int best = 0, run = 0;
  for (double s : x) {
    run = std::fabs(s) == p ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

// Clicks inside a clip: a discontinuity shows as a spike in the second
// difference (x[n] - 2x[n-1] + x[n-2], which stresses the highest
// frequencies) far above the second differences around it. Returns the
// largest ratio of a spike to the RMS of its +-10 ms neighbourhood (the spike
// itself left out) and where it is; spikes under 0.01 are too small to hear.
// Attacks of noise bursts and taps stay under about 6; a voice cut off while
// it still rings scores in the tens or hundreds.
struct Spike {
  double ratio = 0;
  size_t at = 0;
};

inline Spike WorstClick(const std::vector<double>& x, int rate) {
  Spike worst;
  const size_t n = x.size();
  if (n < 8) return worst;
  std::vector<double> h(n, 0.0), prefix(n + 1, 0.0);
  for (size_t i = 2; i < n; ++i) h[i] = x[i] - 2 * x[i - 1] + x[i - 2];
  for (size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + h[i] * h[i];
  const size_t w = static_cast<size_t>(rate / 100);
  for (size_t i = 2; i < n; ++i) {
    if (std::fabs(h[i]) < 0.01) continue;
    size_t lo = i > w ? i - w : 0, hi = std::min(n, i + w);
    size_t exLo = i > 2 ? i - 2 : 0, exHi = std::min(n, i + 2);
    double energy = prefix[hi] - prefix[lo] - (prefix[exHi] - prefix[exLo]);
    double count = static_cast<double>((hi - lo) - (exHi - exLo));
    double ratio = std::fabs(h[i]) / std::sqrt(energy / std::max(count, 1.0) + 1e-12);
    if (ratio > worst.ratio) worst = {ratio, i};
  }
  return worst;
}

// What a loop does at the point where it wraps from its last sample to its
// first. A click is a step much larger than the signal's ordinary steps.
struct Seam {
  double first = 0, last = 0;
  double jump = 0;          // |first - last|
  double typicalStep = 0;   // RMS of the sample-to-sample steps inside
  double levelDipDb = 0;    // RMS of the 40 ms across the seam minus that of the quietest 40 ms inside
  double seamClick = 0;     // WorstClick ratio within the 40 ms across the seam
};

inline Seam MeasureSeam(const std::vector<double>& x, int rate) {
  Seam s;
  if (x.size() < 4) return s;
  s.first = x.front();
  s.last = x.back();
  s.jump = std::fabs(s.first - s.last);
  double sq = 0;
  for (size_t i = 1; i < x.size(); ++i) sq += (x[i] - x[i - 1]) * (x[i] - x[i - 1]);
  s.typicalStep = std::sqrt(sq / static_cast<double>(x.size() - 1));
  const size_t half = std::min(x.size() / 2, static_cast<size_t>(rate / 50));
  std::vector<double> across(x.end() - static_cast<long>(half), x.end());
  across.insert(across.end(), x.begin(), x.begin() + static_cast<long>(half));
  double quietest = 1e9;
  for (size_t from = 0; from + 2 * half <= x.size(); from += half / 4 + 1) {
    quietest = std::min(quietest, RmsOf(x, from, from + 2 * half));
  }
  s.levelDipDb = ToDb(RmsOf(across, 0, across.size())) - ToDb(quietest);
  s.seamClick = WorstClick(across, rate).ratio;
  return s;
}

// The seam passes when the wrap is no bigger a step than the signal takes
// anyway, starts and ends near a zero crossing, and the level does not dip
// across it below the loop's own quietest moment (a loop that fades out
// and in again).
inline bool SeamIsClean(const Seam& s) {
  return std::fabs(s.first) <= 0.02 && std::fabs(s.last) <= 0.02 && s.jump <= std::max(4.0 * s.typicalStep, 0.005) &&
         s.levelDipDb > -3.0 && s.seamClick < 8.0;
}

}  // namespace sound_test
