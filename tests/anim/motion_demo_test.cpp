// The shipped animation files load, and the motion demo scene runs:
// the bounce raises its events (sound and confetti), frost falls, and the
// fruit pieces land in the cup.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/anim/animation.h"
#include "engine/anim/particles.h"
#include "engine/anim/register.h"
#include "engine/audio/audio.h"
#include "engine/audio/register.h"
#include "engine/content/scene_loader.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/physics/register.h"
#include "engine/render/renderer.h"

namespace eng {
namespace {

TEST(AnimAssets, EveryShippedClipAndControllerLoads) {
  // Emptying the cache first makes the loads below go to the files, so that their errors land in
  // this test's log and not in an earlier one's.
  ClearAnimCache();
  int files = 0;
  LogCapture log;
  for (auto& e : std::filesystem::directory_iterator(AssetPath("anim"))) {
    const std::string name = e.path().filename().string();
    // Gives the name without the suffix, or an empty string when it doesn't end in it:
    // "x.clip.json" gives "x". The strict size test makes a file named just ".clip.json" count as
    // no match, so an empty result can only mean no.
    auto strip = [&](const std::string& suffix) {
      return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0
                 ? name.substr(0, name.size() - suffix.size())
                 : std::string();
    };
    if (std::string clip = strip(".clip.json"); !clip.empty()) {
      EXPECT_TRUE(LoadAnimClip(clip)) << name;
      ++files;
    } else if (std::string ctl = strip(".controller.json"); !ctl.empty()) {
      EXPECT_TRUE(LoadAnimController(ctl)) << name;
      ++files;
    }
  }
  // Without this, an empty directory would pass with nothing loaded.
  EXPECT_GT(files, 0);
  EXPECT_EQ(log.Errors(), 0) << log.Text();
  ClearAnimCache();
}

// A 0.2 s click written where the demo looks for it, so the test does not
// depend on the sound generator having run.
void WriteClick(const std::string& path) {
  // One byte per sample in one channel, so 1600 bytes at 8000 a second last 0.2 s, and the byte
  // rate equals the sample rate.
  const uint32_t rate = 8000, n = 1600;
  std::ofstream f(path, std::ios::binary);
  // WAV integers are little-endian. These helpers write the bytes as they lie in memory, which
  // matches that order on a little-endian host.
  auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  f.write("RIFF", 4);
  // The RIFF size counts what follows it: 4 bytes of "WAVE", 24 of format chunk, 8 of data header,
  // then the samples.
  u32(36 + n);
  f.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate);
  u16(1);
  u16(8);
  f.write("data", 4);
  u32(n);
  // 8-bit WAV samples are unsigned with their midpoint at 128; zeros would be the lowest level,
  // not silence.
  std::vector<char> silence(n, static_cast<char>(128));
  f.write(silence.data(), n);
}

TEST(MotionDemo, BounceRaisesItsEventsAndFruitLandsInTheCup) {
  RegisterRenderComponents();
  RegisterAnimComponents();
  RegisterPhysicsComponents();
  RegisterAudioComponents();
  // The process id keeps test runs that go on at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("slush_demo_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  WriteClick((dir / "button_click.wav").string());
  SetSoundDirectory(dir.string());
  ClearSoundCache();
  InitAudio({.silent = true});
  {
    // The inner block destroys the engine, and the audio sources in its scene, before audio is
    // shut down below.
    Engine engine;
    LogCapture log;
    std::vector<std::unique_ptr<GameObject>> roots;
    ASSERT_TRUE(BuildScene("motion-demo", roots)) << log.Text();
    engine.SetSceneNow("motion-demo", std::move(roots));
    GameObject* ball = engine.Find("Ball");
    ASSERT_TRUE(ball);
    auto* sound = ball->GetComponent<AudioSource>();
    auto* confetti = ball->GetComponent<ParticleSystem>();
    auto* frost = engine.Find("Frost")->GetComponent<ParticleSystem>();

    const double dt = 1.0 / 60;
    // 27 frames of 1/60 s make 0.45 s, just short of the event.
    for (int f = 0; f < 27; ++f) engine.Frame(dt);  // 0.45 s: still falling
    EXPECT_FALSE(sound->isPlaying());
    EXPECT_EQ(confetti->particleCount(), 0);
    // 33 frames in all, 0.55 s: close enough to the event that the 0.2 s sound is still playing.
    for (int f = 0; f < 6; ++f) engine.Frame(dt);  // past the bounce at 0.5 s
    EXPECT_TRUE(sound->isPlaying()) << "the bounce event played the sound";
    EXPECT_EQ(confetti->emittedCount(), 36) << "and emitted the confetti";
    EXPECT_LT(ball->transform().localPosition().y, 0.0f);
    // The emitted count is a running total, so two bounces of 36 give 72 even if the first
    // confetti has died.
    for (int f = 0; f < 60; ++f) engine.Frame(dt);  // 1.55 s: the second bounce
    EXPECT_EQ(confetti->emittedCount(), 72);
    EXPECT_GT(frost->particleCount(), 20);

    for (int f = 0; f < 240; ++f) engine.Frame(dt);  // 5.55 s: the fruit has landed
    const auto cup = PhysicsLayerMask({"Cup"});
    int inCup = 0, pieces = 0;
    for (auto& piece : engine.Find("Fruit")->children()) {
      // The box test yields 0 or 1 and is added as a number. Two of the 18 pieces may miss the cup
      // before the test fails.
      ++pieces;
      Vec3 p = piece->transform().position();
      inCup += p.x > 0.5f && p.x < 1.9f && p.y > -4.4f && p.y < -1.9f;
    }
    EXPECT_EQ(pieces, 18);
    EXPECT_GE(inCup, 16) << "pieces inside the cup";
    EXPECT_FALSE(OverlapPoint({1.2f, -4.36f}, cup).empty()) << "the cup floor is where the cup is drawn";
    EXPECT_EQ(log.Errors(), 0) << log.Text();
    engine.Shutdown();
  }
  // Audio, its cache and the sound directory are global to the process, so they are put back for
  // later tests before the temporary files go.
  ShutdownAudio();
  ClearSoundCache();
  SetSoundDirectory(AssetPath("sounds"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace eng
