/*
 * Drives the sound manager with audio sources built from scene text and two WAV files written to a
 * temporary folder. The on/off switches exist twice, as static fields and in the preferences
 * store, so SetUp puts both into a known state. Fades, delays and ramps advance only when the
 * engine runs a frame, which is why the tests count frames of 1/60 s instead of waiting.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/audio/audio.h"
#include "engine/audio/register.h"
#include "engine/content/scene_loader.h"
#include "engine/core/engine.h"
#include "engine/platform/kv_store.h"
#include "game/register.h"
#include "game/shell/sound_manager.h"
#include "game/state/keys.h"
#include "tests/support/wav.h"

namespace {

constexpr double kFrame = 1.0 / 60.0;

// The manager's fields name their sources by path. The "long" sources loop, so they play until
// something stops them, while Click plays "half" once and ends by itself.
const char* kScene = R"({"objects": [
  {"name": "SoundManager", "components": [{"type": "SoundManager",
      "gameplayMusic": "SoundManager/Music", "ButtonClick": "SoundManager/Click",
      "FillCup": "SoundManager/FillCup", "Blender": "SoundManager/Blender"}],
   "children": [
     {"name": "Music", "components": [{"type": "AudioSource", "clip": "long", "loop": true, "volume": 0.8}]},
     {"name": "Click", "components": [{"type": "AudioSource", "clip": "half"}]},
     {"name": "FillCup", "components": [{"type": "AudioSource", "clip": "long", "loop": true}]},
     {"name": "Blender", "components": [{"type": "AudioSource", "clip": "long", "loop": true}]}
   ]}
]})";

class SoundManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time from sharing, and deleting,
    // one folder.
    dir_ = std::filesystem::temp_directory_path() / ("slush-sm-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    testsupport::WriteTestWav((dir_ / "half.wav").string(), 0.5f);
    testsupport::WriteTestWav((dir_ / "long.wav").string(), 2.0f);
    eng::SetSoundDirectory(dir_.string());
    eng::RegisterAudioComponents();
    RegisterGameComponents();
    eng::SetPrefs(std::make_unique<eng::KeyValueStore>(""));
    // Both are static, and some tests below leave one of them at 0.
    SoundManager::soundOn = SoundManager::musicOn = 1;
  }
  void TearDown() override {
    eng::SetPrefs(nullptr);
    // Cached sounds came from the temporary folder; without this a later test asking for "half" or
    // "long" could be given them.
    eng::ClearSoundCache();
    eng::SetSoundDirectory(eng::AssetPath("sounds"));
    std::filesystem::remove_all(dir_);
  }
  SoundManager* Load() {
    std::vector<std::unique_ptr<eng::GameObject>> roots;
    // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and cannot be used in
    // a function that returns one.
    EXPECT_TRUE(eng::BuildSceneFromText("sound.json", kScene, roots));
    engine_.SetSceneNow("Test", std::move(roots));
    engine_.Frame(0.0);  // Start
    return SoundManager::Instance();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine_.Frame(kFrame);
  }
  std::filesystem::path dir_;
  eng::Engine engine_;
};

TEST_F(SoundManagerTest, StartFollowsTheStoredSwitches) {
  struct Case {
    int soundOn;  // -1: key missing
    int musicOn;  // -1: key missing
    bool muted;
    bool musicPlays;
    // Read back with -1 as the default, so a switch stored as 0 is told apart from one never
    // stored.
    int storedSound;
  };
  const Case cases[] = {
      {-1, -1, false, true, 1},  // first run: "SoundOn" = 1 stored, music starts
      {0, -1, true, true, 0},    // effects off: all muted, music still starts (muted)
      {1, 0, false, false, 1},   // music off
      {0, 0, true, false, 0},
  };
  for (const Case& c : cases) {
    eng::Prefs().DeleteAll();
    if (c.soundOn >= 0) eng::Prefs().SetInt(keys::kSoundOn, c.soundOn);
    if (c.musicOn >= 0) eng::Prefs().SetInt(keys::kMusicOn, c.musicOn);
    SoundManager* m = Load();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->ButtonClick->mute(), c.muted);
    EXPECT_EQ(m->gameplayMusic->mute(), c.muted);
    EXPECT_EQ(m->gameplayMusic->isPlaying(), c.musicPlays);
    EXPECT_EQ(eng::Prefs().GetInt(keys::kSoundOn, -1), c.storedSound);
    // The volume the scene gave the music, noted by the manager even when the music is muted or
    // off.
    EXPECT_FLOAT_EQ(m->OriginalMusicVolume, 0.8f);
    m->Play_Sound(m->ButtonClick);
    EXPECT_EQ(m->ButtonClick->isPlaying(), !c.muted) << "with effects off nothing starts";
    // The manager survives a change of scene, so it is removed by hand; otherwise the next case
    // would meet one that had started under the previous switches.
    engine_.Destroy(m->gameObject());
    Frames(1);
  }
}

TEST_F(SoundManagerTest, PlayDoesNotRestartStopAndPlayDoes) {
  SoundManager* m = Load();
  m->Play_Sound(m->ButtonClick);
  // 12 frames are 0.2 s, well inside the 0.5 s clip, so the position is past 0.1 and the sound is
  // still running when it is played again.
  Frames(12);
  float t = m->ButtonClick->time();
  EXPECT_GT(t, 0.1f);
  m->Play_Sound(m->ButtonClick);
  EXPECT_GE(m->ButtonClick->time(), t) << "a playing sound is not restarted";
  m->StopAndPlay_Sound(m->ButtonClick);
  EXPECT_LT(m->ButtonClick->time(), 0.01f);
  // 40 frames are 0.67 s, longer than the clip counted from its restart.
  Frames(40);
  EXPECT_FALSE(m->ButtonClick->isPlaying()) << "a 0.5 s one-off ends";

  m->Play_Sound(m->ButtonClick, 0.5f);
  // 20 frames are 0.33 s, too early for the delay; the 12 after them make 0.53 s, just past it and
  // before the clip could end.
  Frames(20);
  EXPECT_FALSE(m->ButtonClick->isPlaying());
  Frames(12);
  EXPECT_TRUE(m->ButtonClick->isPlaying()) << "the delayed form plays after 0.5 s of game time";
}

TEST_F(SoundManagerTest, MusicFadeRestoresVolumeAndPlayMusicCancelsIt) {
  SoundManager* m = Load();
  ASSERT_TRUE(m->gameplayMusic->isPlaying());
  m->Stop_Music();
  Frames(12);
  EXPECT_FALSE(m->gameplayMusic->isPlaying()) << "0.8 in steps of 0.1 falls silent in about 8 frames";
  EXPECT_FLOAT_EQ(m->gameplayMusic->volume(), 0.8f) << "volume back for the next start";

  m->Play_Music();
  ASSERT_TRUE(m->gameplayMusic->isPlaying());
  m->Stop_Music();
  // Three steps into the fade the volume is near 0.5. If Play_Music left the fade running, it
  // would reach silence within the next 20 frames and stop the music.
  Frames(3);
  m->Play_Music();  // switched back on mid-fade
  Frames(20);
  EXPECT_TRUE(m->gameplayMusic->isPlaying()) << "music must not stay silent while on";
  EXPECT_FLOAT_EQ(m->gameplayMusic->volume(), 0.8f);

  // Only the static switch is changed, so the music is still playing and what follows depends on
  // the check inside Stop_Music.
  SoundManager::musicOn = 0;
  m->Stop_Music();  // does nothing while music is off
  Frames(20);
  EXPECT_TRUE(m->gameplayMusic->isPlaying());
}

TEST_F(SoundManagerTest, EveryChangeOfSceneStopsTheExitList) {
  SoundManager* m = Load();
  m->Play_Sound(m->FillCup);
  m->Play_Sound(m->Blender);
  m->AddToStopOnExit(m->FillCup);
  engine_.SetSceneNow("Next", {});  // a direct load, no transition
  Frames(1);
  ASSERT_EQ(SoundManager::Instance(), m) << "the manager survives";
  EXPECT_FALSE(m->FillCup->isPlaying());
  EXPECT_TRUE(m->Blender->isPlaying()) << "only listed sources stop";
  // The list is used up by the change, so a source must be added again to be stopped by the next
  // one.
  EXPECT_TRUE(m->listStopSoundOnExit.empty());
}

TEST_F(SoundManagerTest, VolumeRampReachesItsValueWhenTheRampEnds) {
  SoundManager* m = Load();
  m->ChangeSoundVolume(m->Blender, 0.1f, 0.2f);  // 5 fixed steps of 0.02 s
  // 3 frames are 0.05 s, about two of the five steps; the 6 after them bring it to 0.15 s, past
  // the end of the 0.1 s ramp, where the value must be exact.
  Frames(3);
  EXPECT_GT(m->Blender->volume(), 0.2f);
  Frames(6);
  EXPECT_FLOAT_EQ(m->Blender->volume(), 0.2f);
  m->SetSound(false);
  EXPECT_EQ(SoundManager::soundOn, 0);
  EXPECT_TRUE(m->Blender->mute());
  EXPECT_EQ(eng::Prefs().GetInt(keys::kSoundOn, -1), 0);
}

}  // namespace
