// Background music: a cheerful 32 s loop in C major at 120 beats per minute
// (16 bars of 4/4; one beat is exactly 22050 samples). Soft timbres only:
// marimba and bell melody doubled by a quiet ocarina-like sine, a plucked
// broken-chord accompaniment, a warm pad, a round bass, a gentle kick and
// shaker. Every note is mixed with wrap-around and the reverb runs on the
// loop as a circle, so the tail of the last bar rings into the first and
// the loop has no seam.
#include "tools/soundgen/clips.h"
#include "tools/soundgen/voices.h"

namespace soundgen {

namespace {

constexpr double kBeat = 0.5;  // seconds
constexpr int kBars = 16;
constexpr int kBeatsPerBar = 4;

struct Chord {
  double beat, length;
  int notes[3];  // MIDI, the voicing the pad plays
};

// I vi IV V  I vi IV-V I | IV V iii vi  IV V ii V (the last bar leads home).
const Chord kChords[] = {
    {0, 4, {60, 64, 67}},  {4, 4, {57, 60, 64}},  {8, 4, {53, 57, 60}},  {12, 4, {55, 59, 62}},
    {16, 4, {60, 64, 67}}, {20, 4, {57, 60, 64}}, {24, 2, {53, 57, 60}}, {26, 2, {55, 59, 62}},
    {28, 4, {60, 64, 67}}, {32, 4, {53, 57, 60}}, {36, 4, {55, 59, 62}}, {40, 4, {52, 55, 59}},
    {44, 4, {57, 60, 64}}, {48, 4, {53, 57, 60}}, {52, 4, {55, 59, 62}}, {56, 4, {50, 53, 57}},
    {60, 4, {55, 59, 62}},
};

struct Note {
  double beat, length;
  int midi;
};

const Note kMelody[] = {
    // A: a sing-song phrase answered by itself.
    {0, 1, 76}, {1, 1, 79}, {2, .5, 81}, {2.5, .5, 79}, {3, 1, 76},
    {4, 1, 72}, {5, 1, 76}, {6, 1.5, 74}, {7.5, .5, 72},
    {8, 1, 81}, {9, .5, 84}, {9.5, .5, 81}, {10, 1, 77}, {11, 1, 72},
    {12, 1.5, 74}, {13.5, .5, 76}, {14, 1, 74}, {15, 1, 67},
    {16, 1, 76}, {17, 1, 79}, {18, .5, 81}, {18.5, .5, 79}, {19, 1, 76},
    {20, 1, 84}, {21, 1, 81}, {22, 1, 79}, {23, 1, 76},
    {24, 1, 77}, {25, 1, 81}, {26, 1, 79}, {27, 1, 74},
    {28, 2, 72}, {30, 1, 76}, {31, 1, 79},
    // B: climbs higher, then walks back down to lead into the start.
    {32, 1.5, 81}, {33.5, .5, 79}, {34, 1, 77}, {35, 1, 81},
    {36, 1.5, 79}, {37.5, .5, 77}, {38, 1, 76}, {39, 1, 74},
    {40, 1, 76}, {41, 1, 79}, {42, 1, 83}, {43, 1, 79},
    {44, 2, 81}, {46, 1, 76}, {47, 1, 72},
    {48, 1, 77}, {49, 1, 81}, {50, 1.5, 84}, {51.5, .5, 81},
    {52, 1, 79}, {53, 1, 74}, {54, 1, 79}, {55, 1, 77},
    {56, 1, 77}, {57, .5, 76}, {57.5, .5, 74}, {58, 1, 81}, {59, 1, 77},
    {60, 1, 79}, {61, 1, 77}, {62, 1, 74}, {63, 1, 71},
};

int At(double beat) { return Samples(beat * kBeat); }

// Sine with a slow vibrato and a breathy attack: doubles the melody softly.
Buffer Ocarina(double hz, double hold) {
  Buffer b(Samples(hold + 0.3));
  double phase = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    double t = static_cast<double>(i) / kRate;
    double vib = 1.0 + 0.004 * std::sin(kTwoPi * 5.0 * t) * std::min(1.0, t / 0.3);
    phase += hz * vib / kRate;
    double env = Adsr(t, 0.04, 0.3, 0.7, hold, 0.07);
    b[i] = static_cast<float>(env * (Sine(phase) + 0.08 * Sine(2 * phase)));
  }
  return b;
}

}  // namespace

Buffer RenderMusic() {
  Rng rng(301);
  const int total = At(kBars * kBeatsPerBar);
  Buffer dry(total, 0.f), reverbSend(total, 0.f);
  auto add = [&](const Buffer& voice, double beat, double gain, double send) {
    Mix(dry, voice, At(beat), gain, true);
    Mix(reverbSend, voice, At(beat), gain * send, true);
  };

  for (const Note& n : kMelody) {
    const double hz = MidiHz(n.midi), hold = n.length * kBeat;
    const bool bSection = n.beat >= 32;
    if (bSection) {
      add(Bell(hz, 0.5 + hold, 0.25), n.beat, 0.4, 0.6);
    } else {
      add(Mallet(hz, 0.4 + hold), n.beat, 0.42, 0.5);
    }
    add(Ocarina(hz, hold * 0.9), n.beat, 0.12, 0.7);
  }

  for (const Chord& c : kChords) {
    const double hold = c.length * kBeat - 0.05;
    for (int note : c.notes) add(PadNote(MidiHz(note), hold, 0.35, rng), c.beat, 0.11, 0.8);
    // Broken chord on eighths, an octave up: root, fifth, third, fifth...
    const int pattern[8][2] = {{0, 0}, {2, 0}, {1, 12}, {2, 0}, {0, 12}, {2, 0}, {1, 12}, {2, 0}};
    for (int e = 0; e < static_cast<int>(c.length * 2); ++e) {
      int midi = c.notes[pattern[e % 8][0]] + pattern[e % 8][1];
      add(Pluck(MidiHz(midi), 0.7, rng, 0.7), c.beat + 0.5 * e, e % 2 ? 0.09 : 0.12, 0.4);
    }
    // Bass: the root on each half bar, an octave below the pad.
    for (double half = 0; half < c.length; half += 2) {
      add(BassNote(MidiHz(c.notes[0] - 12), 2 * kBeat * 0.8), c.beat + half, 0.14, 0.1);
    }
  }

  for (int beat = 0; beat < kBars * kBeatsPerBar; ++beat) {
    if (beat % 2 == 0) add(Thump(55, 0.3, 1.2), beat, 0.12, 0.05);
    // Shaker: offbeat eighths, the upbeat one slightly louder.
    for (int e = 0; e < 2; ++e) {
      Buffer shake = NoiseSweep(5000, 4200, 1.2, 0.08, rng, 0.006, 0.018);
      add(shake, beat + 0.5 * e, e == 1 ? 0.05 : 0.025, 0.3);
    }
  }

  Buffer wet = Reverb(reverbSend, 0.55, 0.6, true);
  Mix(dry, wet, 0, 0.9, true);
  // Keep the top end soft: a gentle shelf-like roll-off and no rumble.
  Lowpass(dry, 7000, 0.6, true);
  Highpass(dry, 35, 0.7071, true);
  return dry;
}

}  // namespace soundgen
