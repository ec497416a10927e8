#pragma once
// Finishing a rendered clip: DC removal, edges, seamless loop points, and the
// loudness rule every clip obeys: peak at -1 dBFS and "active RMS" at one
// shared target, so no sound jumps out over another in the game.
//
// Active RMS: the buffer is cut into 10 ms blocks (441 samples, the last one
// may be shorter); blocks whose RMS is within 30 dB of the loudest block are
// the non-silent part, and the active RMS is the RMS over those blocks'
// samples together. Silence before, between or after sounds does not count.
#include <string>

#include "tools/soundgen/dsp.h"

namespace soundgen {

enum class ClipKind {
  OneShot,  // starts and ends in silence
  Loop,     // seamless: the last sample runs straight into the first
};

inline constexpr double kPeakDb = -1.0;
inline constexpr int kBlock = 441;               // 10 ms at 44.1 kHz
inline constexpr double kActiveRangeDb = 30.0;   // blocks this far below the loudest count as silence

double ActiveRms(const Buffer& b);
double Mean(const Buffer& b);

// Turns a render of loopLength + crossfade samples into one seamless period
// of loopLength samples: the extra samples past the end are faded into the
// start with an equal-power curve (right for noise; tonal parts of a loop
// should be periodic in loopLength already and pass through unchanged where
// they match).
void CrossfadeLoop(Buffer& b, int loopLength);
// Rotates a loop so that it starts on an upward zero crossing, picked where
// the signal is quiet and the crossing gentle, within +-searchSamples of the
// current start (anywhere in the loop if 0).
void RotateToZeroCrossing(Buffer& b, int searchSamples);

// Compresses peaks above `thresholdLin` with `ratio`, without overshoot: the
// gain is computed from a look-ahead window and only rises again with the
// release time. With `circular` the buffer is one loop period and the gain
// curve wraps, keeping the seam continuous.
void Compress(Buffer& b, double thresholdLin, double ratio, double releaseSeconds, bool circular);

struct MasterReport {
  double peakDb = 0;      // after mastering
  double rmsDb = 0;       // active RMS after mastering
  double rawCrestDb = 0;  // peak-to-active-RMS ratio as rendered
  double crestDb = 0;     // after mastering
  int compressPasses = 0;
  double shapedTau = 0;   // seconds of decay added to a too-dense one-shot; 0 = none
  std::string error;      // empty when the clip meets every rule
  bool fatal = false;     // the clip is unusable (NaN, infinity, silence): do not write it
};

// Removes DC, shapes the edges (one-shots: trims the silent tail, short
// fade-in and fade-out; loops: rotates to a zero crossing), normalises the
// peak to kPeakDb and brings the active RMS to targetRmsDb: compression for
// peaky sounds, a faster decay for one-shots that are too dense. A clip whose active RMS is still too low afterwards, or that
// holds NaN or infinity, gets an error.
// For loops, `rotateSearch` limits where the new start may be picked (in
// samples either side of the current start; 0 = anywhere), so music keeps
// its downbeat.
MasterReport Master(Buffer& b, ClipKind kind, double targetRmsDb, int rotateSearch = 0);

}  // namespace soundgen
