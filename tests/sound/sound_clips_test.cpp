// The generated sound clips in assets/sounds: every clip the sound manager's
// sources name is there as a valid mono Ogg Vorbis file close to the
// generator's mastered signal, and that signal follows the loudness
// and edge rules (peak -1 dBFS, active RMS within 3 dB across all clips, no
// DC, no clipping, no clicks inside, one-shots start and end in silence,
// loops wrap without a click). The generator is also run again to prove the
// files are reproducible and that the coding keeps the 16-bit signal.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <numbers>
#include <string>

#include "tests/sound/wav_check.h"

namespace sound_test {
namespace {

constexpr int kRate = 44100;

enum class Kind { OneShot, Loop, Music };

struct Expected {
  const char* name;
  Kind kind;
};

// One clip per sound source of the sound manager (field names in snake_case).
const Expected kClips[] = {
    {"gameplay_music", Kind::Music},      {"button_click", Kind::OneShot},      {"button_click2", Kind::OneShot},
    {"pop_up_show", Kind::OneShot},       {"pop_up_hide", Kind::OneShot},       {"show_cup", Kind::OneShot},
    {"fill_cup", Kind::Loop},             {"empty_flavor", Kind::OneShot},      {"action_completed", Kind::OneShot},
    {"decoration", Kind::OneShot},        {"straw", Kind::OneShot},             {"drink_slush", Kind::Loop},
    {"camera_sound", Kind::OneShot},      {"mold_selected", Kind::OneShot},     {"water_sound", Kind::Loop},
    {"show_freezer", Kind::OneShot},      {"freezer_door_open", Kind::OneShot}, {"freezer_door_close", Kind::OneShot},
    {"freezer_on_sound", Kind::Loop},     {"knife_cut_sound", Kind::OneShot},   {"insert_ice", Kind::OneShot},
    {"insert_fruit", Kind::OneShot},      {"blender", Kind::Loop},              {"fill_flavor", Kind::Loop},
};

// Allowed length in seconds by kind: effects stay short, loops are long
// enough not to sound repetitive, the music is a 20-40 s loop.
struct Range {
  double lo, hi;
};
Range LengthRange(Kind k) {
  switch (k) {
    case Kind::OneShot: return {0.05, 1.3};
    case Kind::Loop: return {1.0, 3.0};
    case Kind::Music: return {20.0, 40.0};
  }
  return {0, 0};
}

const char* kSoundDir = "assets/sounds";  // tests run from the repository root
// A lossy coder's noise is shaped under the signal, so plain SNR is a coarse
// floor: it catches a broken coding (misaligned, dropped or garbled blocks
// measure near 0 dB or below), not taste.
constexpr double kMinCodingSnrDb = 12.0;

std::string ClipPath(const std::string& dir, const char* name, const char* ext = ".ogg") {
  return dir + "/" + name + ext;
}

// Runs the build's generator (a host program even in a cross build) into a
// fresh folder; "" when it failed.
std::string RunGenerator(const char* flags) {
  char tmpl[] = "/tmp/soundgen-test-XXXXXX";
  if (!::mkdtemp(tmpl)) return "";
  const std::string dir = tmpl;
  const std::string cmd = std::string("'") + SLUSH_SOUNDGEN + "' " + flags + " '" + dir + "' > /dev/null";
  return std::system(cmd.c_str()) == 0 ? dir : "";
}

// The shipped clips, decoded, read once for the whole program.
const std::map<std::string, Wav>& Shipped() {
  static const std::map<std::string, Wav> clips = [] {
    std::map<std::string, Wav> m;
    for (const Expected& e : kClips) {
      const std::string path = ClipPath(kSoundDir, e.name);
      Wav w;
      if (!std::filesystem::exists(path)) {
        w.error = "missing (the build's sound_clips target writes it)";
      } else {
        w = DecodeOgg(ReadBytes(path));
      }
      m.emplace(e.name, std::move(w));
    }
    return m;
  }();
  return clips;
}

// The generator's mastered 16-bit signal before coding (its --wav output):
// the loudness and edge rules are the mastering's, measured where it sets
// them; the coding is held to the signal below.
const std::map<std::string, Wav>& Mastered() {
  static const std::map<std::string, Wav> clips = [] {
    std::map<std::string, Wav> m;
    const std::string dir = std::filesystem::exists(SLUSH_SOUNDGEN) ? RunGenerator("--wav") : "";
    for (const Expected& e : kClips) {
      Wav w;
      if (dir.empty()) w.error = std::string("the generator did not run: ") + SLUSH_SOUNDGEN;
      else w = ParseWav(ReadBytes(ClipPath(dir, e.name, ".wav")));
      m.emplace(e.name, std::move(w));
    }
    if (!dir.empty()) std::filesystem::remove_all(dir);
    return m;
  }();
  return clips;
}

const Wav& Clip(const Expected& e) { return Mastered().at(e.name); }

TEST(SoundClips, EveryClipIsAValidMonoOggVorbisOfTheRightLength) {
  for (const Expected& e : kClips) {
    SCOPED_TRACE(e.name);
    const Wav& w = Shipped().at(e.name);
    ASSERT_EQ(w.error, "");
    EXPECT_FALSE(std::filesystem::exists(ClipPath(kSoundDir, e.name, ".wav"))) << "an old WAV would ship beside it";
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.rate, kRate);
    const double seconds = w.samples.size() / static_cast<double>(kRate);
    const Range r = LengthRange(e.kind);
    EXPECT_GE(seconds, r.lo);
    EXPECT_LE(seconds, r.hi);
  }
}

TEST(SoundClips, PeaksSitAtMinusOneDbfsWithoutClipping) {
  for (const Expected& e : kClips) {
    SCOPED_TRACE(e.name);
    const Wav& w = Clip(e);
    ASSERT_EQ(w.error, "");
    EXPECT_NEAR(ToDb(PeakOf(w.samples)), -1.0, 0.2);
    // A flat top of three or more samples at the peak means the waveform was
    // cut off rather than shaped.
    EXPECT_LT(LongestRunAtPeak(w.samples), 3);
  }
}

TEST(SoundClips, LoudnessOfAllClipsIsWithinThreeDb) {
  double lo = 1e9, hi = -1e9;
  std::string loName, hiName;
  for (const Expected& e : kClips) {
    const Wav& w = Clip(e);
    ASSERT_EQ(w.error, "") << e.name;
    const double rms = ToDb(ActiveRms(w.samples, kRate));
    if (rms < lo) lo = rms, loName = e.name;
    if (rms > hi) hi = rms, hiName = e.name;
  }
  EXPECT_LE(hi - lo, 3.0) << "loudest " << hiName << " " << hi << " dBFS, quietest " << loName << " " << lo
                          << " dBFS";
}

TEST(SoundClips, NoClipHasADcOffset) {
  for (const Expected& e : kClips) {
    SCOPED_TRACE(e.name);
    const Wav& w = Clip(e);
    ASSERT_EQ(w.error, "");
    EXPECT_LT(std::fabs(MeanOf(w.samples)), 0.002);  // about -54 dBFS
  }
}

TEST(SoundClips, OneShotsStartAndEndInSilence) {
  for (const Expected& e : kClips) {
    if (e.kind != Kind::OneShot) continue;
    SCOPED_TRACE(e.name);
    const Wav& w = Clip(e);
    ASSERT_EQ(w.error, "");
    ASSERT_GT(w.samples.size(), 1000u);
    EXPECT_LE(std::fabs(w.samples.front()), 0.01);
    EXPECT_LE(std::fabs(w.samples.back()), 0.01);
    // The last 5 ms are a fade, not a sound cut off mid-way.
    const size_t n = w.samples.size(), tail = kRate / 200;
    EXPECT_LT(ToDb(RmsOf(w.samples, n - tail, n)), -40.0);
  }
}

TEST(SoundClips, LoopsWrapWithoutAClick) {
  for (const Expected& e : kClips) {
    if (e.kind == Kind::OneShot) continue;
    SCOPED_TRACE(e.name);
    const Wav& w = Clip(e);
    ASSERT_EQ(w.error, "");
    const Seam s = MeasureSeam(w.samples, kRate);
    EXPECT_TRUE(SeamIsClean(s)) << "first " << s.first << ", last " << s.last << ", jump " << s.jump
                                << " (typical step " << s.typicalStep << "), level across the seam "
                                << s.levelDipDb << " dB against the quietest part, click ratio " << s.seamClick;
  }
}

TEST(SoundClips, NoClicksInside) {
  for (const Expected& e : kClips) {
    SCOPED_TRACE(e.name);
    const Wav& w = Clip(e);
    ASSERT_EQ(w.error, "");
    const Spike s = WorstClick(w.samples, kRate);
    EXPECT_LT(s.ratio, 8.0) << "click at " << s.at / static_cast<double>(kRate) << " s";
  }
}

// Runs the generator twice into fresh folders: both runs must write the same
// bytes as each other and as assets/sounds (fixed seeds, no stale files).
TEST(SoundClips, GeneratorIsReproducibleAndTheAssetsAreCurrent) {
  if (!std::filesystem::exists(SLUSH_SOUNDGEN)) GTEST_SKIP() << "generator not built: " << SLUSH_SOUNDGEN;
  const std::string dirs[2] = {RunGenerator(""), RunGenerator("")};
  ASSERT_NE(dirs[0], "");
  ASSERT_NE(dirs[1], "");
  for (const Expected& e : kClips) {
    SCOPED_TRACE(e.name);
    const auto a = ReadBytes(ClipPath(dirs[0], e.name));
    const auto b = ReadBytes(ClipPath(dirs[1], e.name));
    ASSERT_FALSE(a.empty());
    EXPECT_TRUE(a == b) << "two runs differ";
    EXPECT_TRUE(a == ReadBytes(ClipPath(kSoundDir, e.name))) << "assets/sounds differs from this build's generator: build the sound_clips target";
  }
  for (const std::string& d : dirs) std::filesystem::remove_all(d);
}

// The shipped file against the signal it codes: the same number of samples
// (the stream's end trims the last block: a loop keeps its length), close
// enough that the coding is not broken, as loud, and no peak pushed over
// full scale (the decoder would clip it).
TEST(SoundClips, CodedClipsKeepTheMasteredSignal) {
  for (const Expected& e : kClips) {
    SCOPED_TRACE(e.name);
    const Wav& pcm = Clip(e);
    const Wav& coded = Shipped().at(e.name);
    ASSERT_EQ(pcm.error, "");
    ASSERT_EQ(coded.error, "");
    ASSERT_EQ(coded.samples.size(), pcm.samples.size());
    double err = 0, sig = 0;
    for (size_t i = 0; i < pcm.samples.size(); ++i) {
      const double d = coded.samples[i] - pcm.samples[i];
      err += d * d;
      sig += pcm.samples[i] * pcm.samples[i];
    }
    EXPECT_GT(10.0 * std::log10(sig / std::max(err, 1e-12)), kMinCodingSnrDb) << "signal to coding noise";
    EXPECT_NEAR(ToDb(ActiveRms(coded.samples, kRate)), ToDb(ActiveRms(pcm.samples, kRate)), 0.5);
    EXPECT_LT(PeakOf(coded.samples), 32767.0 / 32768.0);
    EXPECT_LT(LongestRunAtPeak(coded.samples), 3);
  }
}

// Flags print the usage and never become an output folder.
TEST(SoundClips, GeneratorFlagsPrintTheUsageAndWriteNothing) {
  const std::string gen = SLUSH_SOUNDGEN;
  if (!std::filesystem::exists(gen)) GTEST_SKIP() << "generator not built: " << gen;
  char tmpl[] = "/tmp/soundgen-flags-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string d = tmpl;
  struct Case {
    const char* flag;
    int status;
  };
  for (const Case& c : {Case{"--help", 0}, Case{"-h", 0}, Case{"--out", 2}}) {
    SCOPED_TRACE(c.flag);
    const std::string cmd = "cd '" + d + "' && '" + gen + "' " + c.flag + " > out.txt 2>&1";
    const int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), c.status);
    const auto text = ReadBytes(d + "/out.txt");
    EXPECT_NE(std::string(text.begin(), text.end()).find("usage: soundgen"), std::string::npos);
    std::filesystem::remove(d + "/out.txt");
    EXPECT_TRUE(std::filesystem::is_empty(d)) << "nothing written for " << c.flag;
  }
  std::filesystem::remove_all(d);
}

// --- The checks themselves, on signals with the faults they must catch -------

std::vector<double> SineWave(double hz, double seconds, double amp = 0.5, double phase = 0) {
  std::vector<double> x(static_cast<size_t>(seconds * kRate));
  for (size_t i = 0; i < x.size(); ++i) {
    x[i] = amp * std::sin(2 * std::numbers::pi * (hz * i / kRate + phase));
  }
  return x;
}

TEST(SoundChecks, SeamCheckTellsSeamlessLoopsFromClicksAndFades) {
  struct Case {
    const char* what;
    std::vector<double> signal;
    bool clean;
  };
  std::vector<Case> cases;
  cases.push_back({"whole number of cycles", SineWave(100, 1.0), true});
  cases.push_back({"cut mid-cycle: jumps at the wrap", SineWave(100.25, 1.0, 0.5, 0.25), false});
  {
    std::vector<double> fade = SineWave(100, 1.0);
    for (size_t i = 0; i < fade.size(); ++i) {
      double u = static_cast<double>(i) / fade.size();
      fade[i] *= std::min(1.0, std::min(u, 1.0 - u) * 20);  // fades to silence at both ends
    }
    cases.push_back({"fades out and in at the wrap", fade, false});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(SeamIsClean(MeasureSeam(c.signal, kRate)), c.clean) << c.what;
  }
}

TEST(SoundChecks, ActiveRmsIgnoresSilenceAndFlatTopsAreFound) {
  std::vector<double> tone = SineWave(440, 0.5);
  std::vector<double> padded(kRate, 0.0);
  padded.insert(padded.end(), tone.begin(), tone.end());
  padded.resize(padded.size() + kRate, 0.0);
  // Two seconds of silence around the tone do not change its loudness.
  EXPECT_NEAR(ToDb(ActiveRms(padded, kRate)), ToDb(ActiveRms(tone, kRate)), 0.05);
  EXPECT_NEAR(ToDb(ActiveRms(tone, kRate)), ToDb(0.5 / std::sqrt(2.0)), 0.05);

  std::vector<double> clipped = SineWave(440, 0.1, 0.9);
  for (double& s : clipped) s = std::clamp(s, -0.7, 0.7);
  EXPECT_GE(LongestRunAtPeak(clipped), 3);
  EXPECT_LT(LongestRunAtPeak(SineWave(440, 0.1, 0.9)), 3);
}

TEST(SoundChecks, ClickDetectorFindsAVoiceCutOffMidRing) {
  // A decaying 800 Hz tone, and the same tone stopped dead half-way.
  std::vector<double> ring = SineWave(800, 0.4, 0.8);
  for (size_t i = 0; i < ring.size(); ++i) ring[i] *= std::exp(-static_cast<double>(i) / (0.1 * kRate));
  std::vector<double> cut = ring;
  std::fill(cut.begin() + static_cast<long>(cut.size() / 2) + 7, cut.end(), 0.0);
  EXPECT_LT(WorstClick(ring, kRate).ratio, 8.0);
  const Spike s = WorstClick(cut, kRate);
  EXPECT_GE(s.ratio, 8.0);
  EXPECT_NEAR(static_cast<double>(s.at), cut.size() / 2 + 7, 2);
}

TEST(SoundChecks, BrokenWavFilesAreRejected) {
  // A valid file: 4 samples of 16-bit mono PCM.
  std::vector<unsigned char> good = {'R', 'I', 'F', 'F', 44, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                     16,  0,   0,   0,   1,  0, 1, 0, 0x44, 0xac, 0, 0, 0x88, 0x58, 1, 0,
                                     2,   0,   16,  0,   'd', 'a', 't', 'a', 8, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0};
  ASSERT_EQ(ParseWav(good).error, "");
  EXPECT_EQ(ParseWav(good).samples.size(), 4u);
  struct Case {
    const char* what;
    size_t at;
    unsigned char value;
  };
  const Case cases[] = {
      {"not RIFF", 0, 'X'},         {"RIFF size wrong", 4, 40},      {"not PCM", 20, 3},
      {"8-bit", 34, 8},             {"block align wrong", 32, 4},    {"data runs past the end", 40, 200},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> bad = good;
    bad[c.at] = c.value;
    EXPECT_NE(ParseWav(bad).error, "") << c.what;
  }
  std::vector<unsigned char> truncated(good.begin(), good.end() - 3);
  EXPECT_NE(ParseWav(truncated).error, "") << "truncated";
}

}  // namespace
}  // namespace sound_test
