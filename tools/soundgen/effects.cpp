// One-shot effects: taps, pops, swooshes, landings. Each is built from a few
// gestures in voices.h; levels inside a clip are relative (mastering sets the
// final loudness). Pitches stay in C major so effects sit with the music.
#include "tools/soundgen/clips.h"
#include "tools/soundgen/voices.h"

namespace soundgen {

namespace {

Buffer Empty(double seconds) { return Buffer(Samples(seconds), 0.f); }

// A short band-passed click: the "contact" part of taps and snaps.
Buffer Tick(double hz, double q, double tau, Rng& rng) {
  return NoiseSweep(hz, hz, q, tau * 8, rng, 0.0005, tau);
}

// Adds a little room so effects do not sound dry and clinical.
void AddRoom(Buffer& b, double wet, double size = 0.3) {
  Buffer r = Reverb(b, size, 0.6, false);
  Mix(b, r, 0, wet);
}

}  // namespace

Buffer RenderButtonClick() {
  // Soft wooden "tock": a quickly falling sine with a light contact tick.
  Rng rng(101);
  Buffer b = Empty(0.14);
  Mix(b, Glide(1150, 720, 0.09, 0.08), 0, 1.0);
  Mix(b, Tick(2400, 2.0, 0.004, rng), 0, 0.35);
  Lowpass(b, 7000);
  return b;
}

Buffer RenderButtonClick2() {
  // Higher, brighter "tik" for arrows: two bar partials, very short.
  Rng rng(102);
  Buffer b = Empty(0.12);
  Buffer body(Samples(0.1));
  for (size_t i = 0; i < body.size(); ++i) {
    double t = static_cast<double>(i) / kRate;
    body[i] = static_cast<float>(Perc(t, 0.001, 0.018) * Sine(1568 * t) +
                                 0.3 * Perc(t, 0.001, 0.007) * Sine(1568 * 2.76 * t));
  }
  Mix(b, body, 0, 1.0);
  Mix(b, Tick(3000, 2.5, 0.003, rng), 0, 0.25);
  Lowpass(b, 7500);
  return b;
}

Buffer RenderPopUpShow() {
  // Rising "bloop" and a small bell on top: something friendly opened.
  Buffer b = Empty(0.55);
  Mix(b, Glide(392, 880, 0.2, 0.12), 0, 1.0);
  Mix(b, Bell(1174.7, 0.4, 0.3), Samples(0.12), 0.45);
  AddRoom(b, 0.35);
  return b;
}

Buffer RenderPopUpHide() {
  // Falling "bloop" with a soft air puff: the window tucks itself away.
  Rng rng(104);
  Buffer b = Empty(0.4);
  Mix(b, Glide(880, 349, 0.22, 0.12), 0, 1.0);
  Mix(b, NoiseSweep(1800, 600, 1.0, 0.25, rng, 0.02, 0.06), 0, 0.25);
  AddRoom(b, 0.3);
  return b;
}

Buffer RenderShowCup() {
  // Upward swoosh that lands on a bright two-note "ding".
  Rng rng(105);
  Buffer b = Empty(1.1);
  Mix(b, NoiseSweep(350, 2200, 1.3, 0.42, rng, 0.25, 0.08), 0, 0.9);
  Mix(b, Bell(1046.5, 0.7, 0.4), Samples(0.3), 0.7);
  Mix(b, Bell(1318.5, 0.7, 0.3), Samples(0.3), 0.45);
  AddRoom(b, 0.4);
  Lowpass(b, 8000);
  return b;
}

Buffer RenderEmptyFlavor() {
  // "Uh-oh": two soft notes stepping down (E5, B4), more curious than sad.
  Buffer b = Empty(0.62);
  Mix(b, Glide(659.3, 640, 0.2, 0.2), 0, 1.0);
  Mix(b, Glide(493.9, 470, 0.32, 0.2), Samples(0.2), 1.0);
  AddRoom(b, 0.3);
  return b;
}

Buffer RenderActionCompleted() {
  // Celebration: a quick C-major arpeggio up to a ringing chord, with sparkles.
  Rng rng(107);
  Buffer b = Empty(1.3);
  const double arp[] = {523.25, 659.26, 783.99, 1046.5};
  for (int k = 0; k < 4; ++k) Mix(b, Mallet(arp[k], 0.5), Samples(0.085 * k), 0.8);
  const double chord[] = {1046.5, 1318.5, 1568.0};
  for (double hz : chord) Mix(b, Bell(hz, 0.9, 0.35), Samples(0.34), 0.45);
  Mix(b, Sparkle(2093, 0.5, 6, rng), Samples(0.38), 0.18);
  AddRoom(b, 0.5, 0.5);
  Lowpass(b, 8000);
  return b;
}

Buffer RenderDecoration() {
  // Bouncy "plip": a bubble that pops up in pitch, with a tiny body.
  Buffer b = Empty(0.3);
  Mix(b, Bubble(587, 0.2, 3.0), 0, 1.0);
  Mix(b, Thump(220, 0.1, 0.5), 0, 0.35);
  AddRoom(b, 0.25);
  return b;
}

Buffer RenderStraw() {
  // Plastic snap followed by a short upward "zwip".
  Rng rng(109);
  Buffer b = Empty(0.38);
  Mix(b, Tick(2600, 3.0, 0.005, rng), 0, 0.7);
  Mix(b, Thump(330, 0.08, 0.6), 0, 0.4);
  Mix(b, Glide(700, 1400, 0.16, 0.1), Samples(0.04), 0.55);
  AddRoom(b, 0.25);
  Lowpass(b, 8000);
  return b;
}

Buffer RenderCameraSound() {
  // Toy-camera shutter: two soft clicks 70 ms apart.
  Rng rng(110);
  Buffer b = Empty(0.3);
  for (int k = 0; k < 2; ++k) {
    int at = Samples(0.07 * k);
    Mix(b, Tick(1800, 1.5, 0.008, rng), at, k == 0 ? 0.8 : 0.6);
    Mix(b, Thump(300, 0.06, 0.4), at, 0.4);
  }
  AddRoom(b, 0.2);
  Lowpass(b, 7000);
  return b;
}

Buffer RenderMoldSelected() {
  // "Bling": G5 then C6 on a soft mallet.
  Buffer b = Empty(0.7);
  Mix(b, Mallet(783.99, 0.5), 0, 0.9);
  Mix(b, Mallet(1046.5, 0.55), Samples(0.09), 0.9);
  AddRoom(b, 0.35);
  return b;
}

Buffer RenderShowFreezer() {
  // The freezer glides in: a rolling swell of air and a gentle bump.
  Rng rng(112);
  Buffer b = Empty(0.9);
  Mix(b, NoiseSweep(300, 1100, 0.9, 0.55, rng, 0.3, 0.12), 0, 1.0);
  Buffer rumble = BrownNoise(Samples(0.55), rng);
  Lowpass(rumble, 220);
  for (size_t i = 0; i < rumble.size(); ++i) {
    rumble[i] = static_cast<float>(rumble[i] * SmoothStep(static_cast<double>(i) / rumble.size() * 2.0) *
                                   (1.0 - static_cast<double>(i) / rumble.size()));
  }
  Mix(b, rumble, 0, 2.0);
  Mix(b, Thump(90, 0.25, 0.8), Samples(0.5), 0.8);
  AddRoom(b, 0.3);
  return b;
}

Buffer RenderFreezerDoorOpen() {
  // Suction "fwup" of the seal, a puff of cold air and a frosty twinkle.
  Rng rng(113);
  Buffer b = Empty(0.75);
  Mix(b, Bubble(196, 0.14, 4.0), 0, 0.9);
  Mix(b, NoiseSweep(700, 2400, 1.0, 0.4, rng, 0.04, 0.1), Samples(0.03), 0.6);
  Mix(b, Sparkle(2093, 0.25, 3, rng), Samples(0.15), 0.15);
  AddRoom(b, 0.35);
  Lowpass(b, 8000);
  return b;
}

Buffer RenderFreezerDoorClose() {
  // Padded "thud" of the door and the soft click of its latch.
  Rng rng(114);
  Buffer b = Empty(0.45);
  Mix(b, Thump(82, 0.35, 1.5), 0, 1.0);
  Buffer puff = NoiseSweep(500, 300, 0.7, 0.12, rng, 0.002, 0.02);
  Mix(b, puff, 0, 0.6);
  Mix(b, Tick(2200, 3.5, 0.004, rng), Samples(0.06), 0.25);
  AddRoom(b, 0.25);
  return b;
}

Buffer RenderKnifeCut() {
  // "Chop": a short swish that ends in a wooden board knock.
  Rng rng(115);
  Buffer b = Empty(0.3);
  Mix(b, NoiseSweep(3500, 1400, 1.2, 0.1, rng, 0.012, 0.018), 0, 0.7);
  Mix(b, Thump(190, 0.14, 0.9), Samples(0.025), 1.0);
  Mix(b, Tick(900, 1.2, 0.006, rng), Samples(0.025), 0.4);
  AddRoom(b, 0.2);
  Lowpass(b, 6500);
  return b;
}

Buffer RenderInsertIce() {
  // Ice cubes tumbling into a jar: a cascade of glassy clinks and knocks,
  // densest at the start, each clink short so nothing rings harshly.
  Rng rng(116);
  Buffer b = Empty(0.9);
  const int count = 11;
  for (int c = 0; c < count; ++c) {
    double at = 0.55 * std::pow(c / double(count), 1.4) + rng.Range(0.0, 0.02);
    double f = rng.Range(1700, 2800);
    Buffer clink(Samples(0.1));
    const double ratios[] = {1.0, 1.52, 2.33};
    double tau = rng.Range(0.015, 0.03);
    for (size_t i = 0; i < clink.size(); ++i) {
      double t = static_cast<double>(i) / kRate, s = 0;
      for (int k = 0; k < 3; ++k) s += Perc(t, 0.0008, tau / (1 + k)) * Sine(f * ratios[k] * t) / (1 + k);
      clink[i] = static_cast<float>(s);
    }
    double level = rng.Range(0.6, 1.0) * (1.0 - 0.8 * at);
    Mix(b, clink, Samples(at), 0.6 * level);
    Mix(b, Thump(rng.Range(130, 190), 0.08, 0.5), Samples(at), 0.45 * level);
    Mix(b, Tick(rng.Range(900, 1500), 1.5, 0.006, rng), Samples(at), 0.3 * level);
  }
  AddRoom(b, 0.15);
  Lowpass(b, 6500);
  return b;
}

Buffer RenderInsertFruit() {
  // Juicy plops: low bubbles that fall in pitch, with a soft squish.
  Rng rng(117);
  Buffer b = Empty(0.85);
  const double times[] = {0.0, 0.13, 0.29, 0.4};
  const double pitch[] = {392, 330, 294, 349};
  for (int k = 0; k < 4; ++k) {
    Mix(b, Bubble(pitch[k], 0.18, -1.8), Samples(times[k]), 0.9 - 0.12 * k);
    Buffer squish = NoiseSweep(900, 400, 0.8, 0.1, rng, 0.004, 0.025);
    Mix(b, squish, Samples(times[k]), 0.35);
  }
  AddRoom(b, 0.3);
  Lowpass(b, 6000);
  return b;
}

}  // namespace soundgen
