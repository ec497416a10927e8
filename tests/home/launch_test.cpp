// The launch sequence on the real scene files: health (per channel), splash,
// home; the keys it writes.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/platform/kv_store.h"
#include "game/shell/publisher/activity.h"
#include "game/shell/publisher/constant.h"
#include "game/shell/sound_manager.h"
#include "game/shell/splash_scene.h"
#include "game/state/keys.h"
#include "game/state/localization.h"
#include "tests/home/home_fixture.h"

namespace hometest {
namespace {

TEST_F(HomeTest, LaunchTimingsAndLanguagePerChannel) {
  struct Case {
    const char* channel;  // "" = the bridge's test mode ("none")
    bool advice;          // the health panel shows and Splash comes 3 s later
    const char* lang;
  };
  const Case cases[] = {
      {"", false, "zh"},           {"overseas", false, "en"}, {"hwedu", false, "zh"},
      {"xiaomi", true, "zh"},      {"oppo", true, "zh"},      {"some-new-store", true, "zh"},
  };
  for (const Case& c : cases) {
    // Each row stores the language it does not expect, so the right one afterwards shows that the
    // start replaced it.
    SCOPED_TRACE(c.channel);
    // The previous run chose the other language with the language button.
    eng::Prefs().SetString(keys::kLang, std::string(c.lang) == "en" ? "zh" : "en");
    Start(c.channel);
    // Stops here if nothing was loaded, since front() on an empty list is undefined.
    ASSERT_FALSE(loaded_.empty());
    EXPECT_EQ(loaded_.front(), "health");
    EXPECT_EQ(eng::Prefs().GetString(keys::kLang), c.lang) << "the channel's language replaces last run's";
    EXPECT_EQ(LocalizationManager::GetInstance().language, c.lang) << "and is in effect for the next screens";
    if (c.advice) {
      // Two frames are far less than the 3 s of advice, so health must still be the active scene.
      Frames(2);
      EXPECT_TRUE(Active("Canvas/Advice")) << "the advice shows";
      EXPECT_EQ(engine_->activeSceneName(), "health");
    }
    ASSERT_TRUE(RunUntil([&] { return engine_->activeSceneName() == "HomeScene"; }, 10.0));
    // Exactly three loads: a scene loaded twice or an extra one in between would fail here, and
    // the indexes below rely on it.
    ASSERT_EQ(loaded_.size(), 3u);
    EXPECT_EQ(loaded_[1], "Splash");
    EXPECT_EQ(loaded_[2], "HomeScene");
    // Taken from the load notifications, so the times do not depend on how often the test looks.
    const double splashAt = loadedAt_[1] - loadedAt_[0];
    const double homeAfterSplash = loadedAt_[2] - loadedAt_[1];
    // Scene changes happen on whole frames, so 2.5 frames, about 0.04 s, are allowed around the 3
    // s.
    if (c.advice) EXPECT_NEAR(splashAt, 3.0, 2.5 * kFrame);
    else EXPECT_LE(splashAt, 1.5 * kFrame) << "skipped at once";
    // The splash lasts 5 s on every channel in the table, with or without the advice before it.
    EXPECT_NEAR(homeAfterSplash, 5.0, 2.5 * kFrame);
    Quit();
  }
}

TEST_F(HomeTest, SplashShowsTheLoadPanelAtTwoAndAHalfSeconds) {
  Start();
  // One second is enough because the default channel skips the advice.
  ASSERT_TRUE(RunUntil([&] { return engine_->activeSceneName() == "Splash"; }, 1.0));
  // Read just after the frame that brought Splash in; the tolerance of three frames below covers
  // this and the polling.
  const double t0 = Now();
  EXPECT_FALSE(Active("Canvas/LoadPanel"));
  ASSERT_TRUE(RunUntil([&] { return Active("Canvas/LoadPanel"); }, 4.0));
  EXPECT_NEAR(Now() - t0, 2.5, 3 * kFrame);
  EXPECT_EQ(engine_->activeSceneName(), "Splash");
}

TEST_F(HomeTest, EveryStartIsCountedAndTheSoundSwitchStored) {
  // Nothing is on disk before the first start, so the count that follows begins at 1.
  EXPECT_FALSE(DiskHas(keys::kAppStartedNumber));
  for (int start = 1; start <= 3; ++start) {
    ReachHome();
    EXPECT_EQ(eng::Prefs().GetInt(keys::kAppStartedNumber, -1), start);
    EXPECT_EQ(eng::Prefs().GetInt(keys::kSoundOn, -1), 1) << "first run stores effects on";
    ASSERT_NE(SoundManager::Instance(), nullptr) << "the manager from the first screen survived";
    EXPECT_TRUE(SoundManager::Instance()->gameplayMusic->isPlaying());
    // The count is checked in the store first; after Quit() it must be in the file too, where the
    // next round reads it.
    Quit();
    EXPECT_EQ(DiskInt(keys::kAppStartedNumber, -1), start) << "on disk after quitting";
  }
}

// A start killed on the splash screen (before any later save) is counted,
// with the language it chose: the count is on disk once the splash is up.
TEST_F(HomeTest, TheStartCountIsOnDiskBeforeAnyLaterSave) {
  for (int start = 1; start <= 2; ++start) {
    Start("overseas");
    ASSERT_TRUE(RunUntil([&] { return engine_->activeSceneName() == "Splash"; }, 1.0));
    Frames(1);
    EXPECT_EQ(DiskInt(keys::kAppStartedNumber, -1), start) << "no quit, no flush: the splash wrote it";
    EXPECT_EQ(DiskString(keys::kLang), "en") << "with the language this start chose";
    EXPECT_FALSE(eng::Prefs().Dirty());
    Quit();
  }
}

TEST_F(HomeTest, ACorruptStartCountStartsOverWithoutLosingOtherKeys) {
  // Both keys are flushed and loaded again by Start(), so the bad count arrives as saved data.
  eng::Prefs().SetInt(keys::kAppStartedNumber, -40);
  eng::Prefs().SetString(keys::kData2, "5;6;7;8;9;10;11;12;13;14;");
  // Set up before Start(), as the line about the bad value may be logged at any point of the
  // launch.
  eng::LogCapture log;
  Start();
  ASSERT_TRUE(RunUntil([&] { return engine_->activeSceneName() == "Splash"; }, 1.0));
  Frames(1);
  // The bad count is dropped and this start counted as the first: 1, and not -40 + 1 = -39.
  EXPECT_EQ(eng::Prefs().GetInt(keys::kAppStartedNumber, -1), 1);
  EXPECT_EQ(eng::Prefs().GetString(keys::kData2), "5;6;7;8;9;10;11;12;13;14;");
  EXPECT_TRUE(log.Contains("appStartedNumber")) << "one line names the bad value";
}

TEST_F(HomeTest, StoredSwitchesMuteTheSurvivingManagerFromTheFirstScreen) {
  // Both switches are off on disk before the launch, so the values of 1 that a first run stores
  // must not replace them.
  eng::Prefs().SetInt(keys::kSoundOn, 0);
  eng::Prefs().SetInt(keys::kMusicOn, 0);
  ReachHome();
  SoundManager* sm = SoundManager::Instance();
  ASSERT_NE(sm, nullptr);
  EXPECT_EQ(SoundManager::soundOn, 0);
  EXPECT_TRUE(sm->ButtonClick->mute());
  EXPECT_FALSE(sm->gameplayMusic->isPlaying());
  EXPECT_FALSE(Active("Canvas/Buttons/ButtonSound/SoundOn"));
  EXPECT_TRUE(Active("Canvas/Buttons/ButtonSound/SoundOff"));
}

}  // namespace
}  // namespace hometest

namespace hometest {
namespace {

// The Android side as a store build finds it: every call recorded.
class RecordingActivity : public PublisherActivity {
 public:
  std::vector<int> states;
  bool CallBool(const std::string&) override { return false; }
  std::string CallString(const std::string& m) override { return m == "getChannel" ? "xiaomi" : ""; }
  int CallInt(const std::string& m) override { return m == "getAge" ? 8 : 0; }
  void Call(const std::string&) override {}
  void Call(const std::string& m, int arg) override {
    if (m == "changeState") states.push_back(arg);
  }
  void PlayVideo() override {}
};

// A store build leaves test mode without any flag: its screens report their
// states to the service (home 1, cup decoration 2), and the channel comes
// from the service, not the test answer.
TEST_F(HomeTest, AStoreBuildReportsItsScreensToTheBridge) {
  struct Restore {
    ~Restore() {
      Constant::SetStoreBuildForTests(std::nullopt);
      SetCurrentActivity(nullptr);
    }
  } restore;
  Constant::SetStoreBuildForTests(true);
  Start();
  auto activity = std::make_unique<RecordingActivity>();
  RecordingActivity* rec = activity.get();
  SetCurrentActivity(std::move(activity));
  ASSERT_NE(Constant::instance, nullptr);
  EXPECT_FALSE(Constant::instance->isTest) << "a store build is not in test mode";
  ASSERT_TRUE(RunUntil([&] { return engine_->activeSceneName() == "HomeScene"; }, 12.0));
  ASSERT_TRUE(RunUntil([&] { return !Blocking(); }, 3.0));
  EXPECT_EQ(Constant::instance->getChannel(), "xiaomi");
  ASSERT_FALSE(rec->states.empty());
  EXPECT_EQ(rec->states.back(), 1) << "home";
  Tap("Canvas/Buttons/ButtonPlay");
  ASSERT_TRUE(RunUntil([&] { return engine_->activeSceneName() == "CupDecoration"; }, 4.0));
  RunFor(0.5);
  EXPECT_EQ(rec->states.back(), 2) << "cup decoration";
  // And a plain (desktop, web, test) build stays in test mode.
  Constant::SetStoreBuildForTests(false);
  Quit();
  Start();
  EXPECT_TRUE(Constant::instance->isTest);
}

}  // namespace
}  // namespace hometest
