// Sound sources: the playing flag without a device, missing clips, the
// lifecycle, and channel stealing on the dummy device.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/audio/register.h"
#include "engine/content/scene_loader.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "tests/support/wav.h"

namespace eng {
namespace {

using testsupport::WriteTestWav;

// Gives each test its own engine and a directory of generated clips: half a second, two seconds,
// and one that cannot be decoded. Tests call InitAudio themselves, because some want no device and
// others a dummy one.
class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAudioComponents();
    // The process id keeps test processes running at the same time from deleting each other's
    // clips.
    dir_ = std::filesystem::temp_directory_path() / ("slush_audio_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    WriteTestWav((dir_ / "half.wav").string(), 0.5f);
    WriteTestWav((dir_ / "long.wav").string(), 2.0f);
    std::ofstream((dir_ / "broken.wav").string(), std::ios::binary) << "RIFF\x10\0\0\0WAVEjunkjunk";
    SetSoundDirectory(dir_.string());
    // The cache outlives a single test, so clips known from an earlier one are forgotten before
    // the new files are used.
    ClearSoundCache();
  }
  void TearDown() override {
    // Objects go first, while the audio their sources use is still up; then the device, the cached
    // clips and finally the files.
    engine.Shutdown();
    ShutdownAudio();
    ClearSoundCache();
    std::filesystem::remove_all(dir_);
  }
  // Only sets the source up; the test starts it with Play().
  AudioSource* Source(const std::string& clip, bool loop = false) {
    GameObject* g = engine.CreateObject("Sound " + clip);
    AudioSource* s = g->AddComponent<AudioSource>();
    s->SetClip(clip);
    s->SetLoop(loop);
    return s;
  }

  std::filesystem::path dir_;
  Engine engine;
};

TEST_F(AudioTest, PlayingFlagFollowsTheClipLengthWithoutADevice) {
  // With no device there is no mixer to ask, so the playing flag has to follow from the engine's
  // clock and the clip's length.
  InitAudio({.silent = true});
  ASSERT_FALSE(AudioDeviceOpen());
  EXPECT_FLOAT_EQ(SoundClipLength("half"), 0.5f);
  for (double dt : {1.0 / 60, 1.0 / 30, 0.1, 0.3}) {
    SCOPED_TRACE("dt " + std::to_string(dt));
    engine.SetTimeScale(dt == 0.1 ? 0.0f : 1.0f);  // the clock is unscaled: time scale 0 changes nothing
    engine.Frame(dt);
    AudioSource* s = Source("half");
    EXPECT_FALSE(s->isPlaying());
    s->Play();
    const double start = engine.time().unscaledTime;
    EXPECT_TRUE(s->isPlaying()) << "playing from the call on";
    int endedAt = -1;
    for (int f = 1; f * dt < 1.0; ++f) {
      engine.Frame(dt);
      const double elapsed = engine.time().unscaledTime - start;
      // Summed frame times can land a hair to either side of 0.5, as with 30 frames of 1/60, so
      // either answer is accepted there.
      if (std::fabs(elapsed - 0.5) < 1e-4) continue;  // the boundary itself
      EXPECT_EQ(s->isPlaying(), elapsed < 0.5) << "after " << elapsed << " s";
      if (!s->isPlaying() && endedAt < 0) endedAt = f;
    }
    // Makes sure the loop did see the sound end: at a step of 0.3 that is frame 2, after 0.6 s.
    EXPECT_GT(endedAt, 0);
    EXPECT_FLOAT_EQ(s->time(), 0.0f);
    s->Play();  // again: restarts
    engine.Frame(dt);
    EXPECT_TRUE(s->isPlaying());
    // Even the longest step, 0.3, is shorter than the clip, so one frame after the restart the
    // position is simply dt.
    EXPECT_NEAR(s->time(), dt, 1e-5);
    s->Stop();
    EXPECT_FALSE(s->isPlaying());
  }
  AudioSource* music = Source("half", /*loop=*/true);
  music->Play();
  for (int i = 0; i < 130; ++i) engine.Frame(1.0 / 60);
  EXPECT_TRUE(music->isPlaying()) << "a loop plays until stopped";
  // The position wraps at the clip's length: 130 / 60 is about 2.167 s, which leaves 0.167 s into
  // the fifth pass.
  EXPECT_NEAR(music->time(), std::fmod(130.0 / 60, 0.5), 1e-3);
}

TEST_F(AudioTest, MissingOrBrokenClipsPlaySilenceWithOneLine) {
  InitAudio({.silent = true});
  struct Case {
    const char* clip;
    const char* mentions;
  } cases[] = {{"nothing_here", "\"nothing_here\" not found"}, {"broken", "broken.wav"}};
  for (auto& c : cases) {
    // Capturing starts before the sources exist, so an error logged on setting the clip counts as
    // well as one logged on playing it. Two sources and three plays must still give one line.
    LogCapture log;
    AudioSource* a = Source(c.clip);
    AudioSource* b = Source(c.clip);
    a->Play();
    b->Play();
    a->Play();
    engine.Frame(0.02);
    EXPECT_FALSE(a->isPlaying());
    EXPECT_EQ(log.Errors(), 1) << log.Text();
    EXPECT_TRUE(log.Contains(c.mentions)) << log.Text();
    AudioSource* looping = Source(c.clip, true);
    looping->Play();
    // Silence that loops has no end to reach, so the flag stays true until Stop(), as it does for
    // a real loop.
    EXPECT_TRUE(looping->isPlaying()) << "looping silence";
    EXPECT_EQ(log.Errors(), 1);
  }
}

TEST_F(AudioTest, DisablingOrDeactivatingStopsAndPlayOnAwakeStarts) {
  InitAudio({.silent = true});
  const char* scene = R"({"objects": [
    {"name": "Music", "components": [{"type": "AudioSource", "clip": "long", "loop": true, "playOnAwake": true,
                                      "volume": 0.5}]},
    {"name": "Tap", "components": [{"type": "AudioSource", "clip": "half"}]}]})";
  std::vector<std::unique_ptr<GameObject>> roots;
  // Built from scene text so that playOnAwake, loop and volume arrive through the loader, and the
  // start comes from the scene being set rather than from a Play() call.
  ASSERT_TRUE(BuildSceneFromText("assets/scenes/a.json", scene, roots));
  engine.SetSceneNow("a", std::move(roots));
  auto* music = engine.Find("Music")->GetComponent<AudioSource>();
  auto* tap = engine.Find("Tap")->GetComponent<AudioSource>();
  EXPECT_TRUE(music->isPlaying());
  EXPECT_FLOAT_EQ(music->volume(), 0.5f);
  EXPECT_FALSE(tap->isPlaying());
  tap->Play();
  // Two ways of switching off are covered: the component alone here, the whole object for the
  // music below.
  tap->SetEnabled(false);
  EXPECT_FALSE(tap->isPlaying());
  music->gameObject()->SetActive(false);
  EXPECT_FALSE(music->isPlaying());
  music->gameObject()->SetActive(true);
  EXPECT_TRUE(music->isPlaying()) << "playOnAwake plays on every enable";
  music->SetMute(true);
  EXPECT_TRUE(music->isPlaying()) << "muted sounds keep playing";
}

TEST_F(AudioTest, OneOffSoundsGiveWayOldestFirstAndLoopsNever) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  // The driver variable has to be set before this call, since SDL reads it when audio is
  // initialised.
  if (!InitAudio({.channels = 4})) GTEST_SKIP() << "no dummy audio device";
  AudioSource* music = Source("long", true);
  music->Play();
  const int musicChannel = music->channel();
  ASSERT_GE(musicChannel, 0);
  std::vector<AudioSource*> taps;
  for (int i = 0; i < 5; ++i) {
    // Two-second clips, so a tap found stopped was displaced and did not just run out.
    taps.push_back(Source("long"));
    taps.back()->Play();
    EXPECT_GE(taps.back()->channel(), 0) << "every tap sounds";
  }
  EXPECT_EQ(music->channel(), musicChannel);
  EXPECT_TRUE(music->isPlaying());
  // The music holds one of the four channels, which leaves three for five taps: the fourth
  // displaces tap 0 and the fifth tap 1.
  const bool expected[] = {false, false, true, true, true};  // the two oldest gave way
  for (int i = 0; i < 5; ++i) EXPECT_EQ(taps[i]->isPlaying(), expected[i]) << "tap " << i;

  // Four more loops with the music make five sounds that may not be displaced on four channels, so
  // the pool has to grow once the taps have given way.
  std::vector<AudioSource*> loops;
  for (int i = 0; i < 4; ++i) {
    loops.push_back(Source("half", true));
    loops.back()->Play();
  }
  EXPECT_EQ(music->channel(), musicChannel);
  for (auto* l : loops) EXPECT_GE(l->channel(), 0);
  EXPECT_GT(AudioChannelCount(), 4) << "grew instead of silencing a loop";
  std::vector<int> used;
  for (auto* s : loops) used.push_back(s->channel());
  used.push_back(musicChannel);
  std::sort(used.begin(), used.end());
  // After sorting, equal channels lie side by side, so unique() returns the end only when all five
  // differ.
  EXPECT_EQ(std::unique(used.begin(), used.end()), used.end()) << "no channel shared";
}

// The shipped clips are Ogg Vorbis (assets/sounds, written by the build):
// their length comes from the stream's pages without a device, a cut or
// garbled file is one error line and silence, and the long music streams
// through the mixer's music stream while the effects keep their channels.
class OggAudioTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    for (const char* clip : {"button_click", "gameplay_music"}) {
      // A relative path: the test has to run from the directory that holds assets. Without the
      // built clips the test is skipped, not failed.
      const std::filesystem::path from = std::filesystem::path("assets/sounds") / (std::string(clip) + ".ogg");
      if (!std::filesystem::exists(from)) GTEST_SKIP() << from << " not built (the sound_clips target)";
      std::filesystem::copy_file(from, dir_ / from.filename());
    }
    // The first 4 KB of the music (its headers and some audio, no last page)
    // and a file whose first page is not Vorbis.
    std::ifstream in((dir_ / "gameplay_music.ogg").string(), std::ios::binary);
    std::string head(4096, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    std::ofstream((dir_ / "cut.ogg").string(), std::ios::binary) << head.substr(0, 4096);
    std::string notVorbis = head;
    // The replacement is as long as "vorbis", so the bytes after it keep their places and only the
    // codec's name is wrong.
    notVorbis.replace(notVorbis.find("vorbis"), 6, "speexx");
    std::ofstream((dir_ / "speex.ogg").string(), std::ios::binary) << notVorbis;
  }
};

TEST_F(OggAudioTest, LengthsComeFromTheStreamAndBrokenFilesAreSilence) {
  InitAudio({.silent = true});
  // The generator's clip lengths (tools/soundgen/README.md).
  EXPECT_NEAR(SoundClipLength("button_click"), 0.11, 0.01);
  EXPECT_NEAR(SoundClipLength("gameplay_music"), 32.0, 0.001);
  struct Case {
    const char* clip;
    const char* mentions;
  } cases[] = {{"cut", "cut.ogg has no complete last Ogg page"}, {"speex", "speex.ogg is not an Ogg Vorbis file"}};
  for (const Case& c : cases) {
    LogCapture log;
    // Asking for the length already meets the broken file; the Play() that follows must not log it
    // a second time.
    EXPECT_EQ(SoundClipLength(c.clip), 0.0f);
    AudioSource* a = Source(c.clip);
    a->Play();
    engine.Frame(0.02);
    EXPECT_FALSE(a->isPlaying());
    EXPECT_EQ(log.Errors(), 1) << log.Text();
    EXPECT_TRUE(log.Contains(c.mentions)) << log.Text();
  }
}

TEST_F(OggAudioTest, MusicStreamsAndALaterMusicTakesTheStreamOver) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (!InitAudio({.channels = 4})) GTEST_SKIP() << "no dummy audio device";
  LogCapture log;
  AudioSource* music = Source("gameplay_music", true);
  music->Play();
  // The long music gets the stream's own channel number instead of one of the four ordinary
  // channels.
  EXPECT_EQ(music->channel(), kMusicChannel);
  EXPECT_TRUE(music->isPlaying());
  std::vector<AudioSource*> taps;
  // Six effects for four channels, so they have to reuse channels among themselves without
  // reaching for the music.
  for (int i = 0; i < 6; ++i) {
    taps.push_back(Source("button_click"));
    taps.back()->Play();
    EXPECT_GE(taps.back()->channel(), 0);
    EXPECT_LT(taps.back()->channel(), 4) << "the effects' channels are untouched by the music";
  }
  EXPECT_EQ(music->channel(), kMusicChannel) << "effects never take the music";
  music->SetVolume(0.25f);
  music->SetMute(true);
  EXPECT_TRUE(music->isPlaying());

  AudioSource* other = Source("gameplay_music", true);
  other->Play();
  EXPECT_EQ(other->channel(), kMusicChannel);
  EXPECT_FALSE(music->isPlaying()) << "one music stream: the first gave way";
  // A source that lost the stream holds no channel, which is why its later Stop() cannot touch the
  // new owner's sound.
  EXPECT_EQ(music->channel(), -1);
  music->Stop();  // no longer its stream: the other keeps playing
  EXPECT_TRUE(other->isPlaying());
  other->gameObject()->SetActive(false);
  EXPECT_FALSE(other->isPlaying());
  // The capture spans the whole test: handing the stream over is normal running and logs no error.
  EXPECT_EQ(log.Errors(), 0) << log.Text();
}

}  // namespace
}  // namespace eng
