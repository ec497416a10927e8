// The home screen on the real scene file: its buttons, the rating and reset
// flows with what lands on disk, the way to the cup decoration, and that no
// sequence of taps leaves the screen blocked.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "engine/content/scene_loader.h"
#include "engine/core/log.h"
#include "engine/platform/app_close.h"
#include "engine/platform/kv_store.h"
#include "engine/platform/open_url.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "game/shell/block_clicks.h"
#include "game/shell/escape_button_manager.h"
#include "game/scenes/home/home_scene.h"
#include "game/shell/level_transition.h"
#include "game/shell/menu.h"
#include "game/shell/menu_manager.h"
#include "game/shell/parental_gate.h"
#include "game/shell/publisher/publisher_buttons.h"
#include "game/shell/rate.h"
#include "game/shell/sound_manager.h"
#include "game/state/game_data.h"
#include "game/state/keys.h"
#include "game/state/localization.h"
#include "tests/home/home_fixture.h"

namespace hometest {
namespace {

const std::string kPopUps = "Canvas/MenuManager/PopUps/";
const std::string kRate = kPopUps + "PopUpRate";
const std::string kGate = kPopUps + "PopUpParentalGate";
const std::string kMore = kPopUps + "PopUpMoreGames";
const std::string kKeypad = kGate + "/AnimationHolder/Body/Keypad/";
const std::string kStars = kRate + "/AnimationHolder/Body/ContentHolder/StarsHolder/";

// The star's picture lies inside its background: Star(4) ends in "StarBG4/Star4". Tests tap the
// background and look at the picture.
std::string Star(int i) {
  return kStars + "StarBG" + std::to_string(i) + "/Star" + std::to_string(i);
}

class HomeScreenTest : public HomeTest {
 protected:
  // Lets a window's animation finish (it runs 0.25..0.35 real seconds).
  void Settle() { RunFor(0.6); }
  // Lit means that the Image component is enabled; the object itself need not be active. The
  // object must exist, as the lookup is not checked.
  bool StarLit(int i) {
    auto* img = Obj(Star(i))->GetComponent<eng::Image>();
    return img && img->enabled();
  }
  // Types the gate's answer the way the autoplay bot does: by the hints.
  void PassGate() {
    // Without an open gate the hint taps would land on whatever else is there, so this stops
    // first.
    ASSERT_TRUE(Active(kGate));
    for (int i = 1; i <= 3; ++i) Tap(kKeypad + "Hints/Hint" + std::to_string(i));
  }
};

TEST_F(HomeScreenTest, WakeTurnsMultiTouchOffAndPushesExit) {
  ReachHome();
  // Start() switches multi-touch on, so finding it off shows that the launch or the home screen
  // did it.
  EXPECT_FALSE(eng::ui::Settings().multiTouchEnabled);
  ASSERT_NE(HomeScene::Instance(), nullptr);
  ASSERT_FALSE(EscapeButtonManager::EscapeButonFunctionStack.empty());
  EXPECT_EQ(EscapeButtonManager::PeekEscapeButonFunction(), "ExitGame");
  // The capture must exist before the key is pressed, or the exit line is missed.
  eng::LogCapture log;
  BackKey();
  EXPECT_TRUE(log.Contains("退出游戏"));
  EXPECT_EQ(engine_->activeSceneName(), "HomeScene") << "exit only logs";
}

// The language button on the home screen: each tap switches between Chinese
// and English (texts and its own picture follow on the next frame) and is
// stored; the next start goes back to the channel's language.
TEST_F(HomeScreenTest, TheLanguageButtonSwitchesUntilTheNextStart) {
  ReachHome();
  const std::string icon = "Canvas/Buttons/ButtonLanguage/Icon";
  auto picture = [&] { return Obj(icon)->GetComponent<eng::Image>()->spriteName(); };
  EXPECT_EQ(LocalizationManager::GetInstance().language, "zh");
  EXPECT_EQ(picture(), "icon_lang_en") << "it shows the language it switches to";
  const eng::Rect r = Obj("Canvas/Buttons/ButtonLanguage")->GetComponent<eng::RectTransform>()->ScreenRect();
  EXPECT_GE(r.width, 100.0f) << "a finger-sized button on a 540x960 screen";
  for (const char* want : {"en", "zh", "en"}) {
    Tap("Canvas/Buttons/ButtonLanguage");
    Frames(1);
    EXPECT_EQ(LocalizationManager::GetInstance().language, want);
    EXPECT_EQ(eng::Prefs().GetString(keys::kLang), want);
    EXPECT_EQ(picture(), std::string(want) == "en" ? "icon_lang_zh" : "icon_lang_en");
  }
  Quit();
  ReachHome();
  EXPECT_EQ(LocalizationManager::GetInstance().language, "zh") << "the choice lasts until the next start";
}

TEST_F(HomeScreenTest, RatingThroughTheGateLightsStarsOpensTheStoreAndStaysRated) {
  ReachHome();
  Tap("Canvas/Buttons/ButtonRateUs");
  EXPECT_TRUE(Active(kGate)) << "a grown-up check comes first";
  EXPECT_FALSE(Active(kRate));
  Settle();

  // A wrong number: the slots shake, a new number comes, nothing opens.
  ParentalGate* gate = ParentalGate::Find();
  ASSERT_NE(gate, nullptr);
  const int first = gate->answer();
  const std::string wrong = std::to_string(first == 999 ? 998 : first + 1);
  for (char d : wrong) Tap(kKeypad + "Key" + std::string(1, d));
  RunFor(0.6);
  EXPECT_NE(gate->answer(), first);
  EXPECT_TRUE(gate->typed().empty());
  EXPECT_FALSE(Active(kRate));

  PassGate();
  Settle();
  EXPECT_FALSE(Active(kGate));
  ASSERT_TRUE(Active(kRate));
  EXPECT_EQ(MenuManager::activeMenu, "PopUpRate");

  Tap(kStars + "StarBG4");
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(StarLit(i), i <= 4) << "star " << i;
  // The store's page for the build's package name, in Android's standard form.
  EXPECT_EQ(eng::LastOpenedUrl(), "market://details?id=" + std::string(publisher::kAppId));
  EXPECT_EQ(eng::LastOpenedUrl().find("example"), std::string::npos) << "no placeholder page";
  EXPECT_EQ(DiskInt(keys::kAlreadyRated, 0), 1) << "flushed at once, before the store page takes over";
  Tap(kStars + "StarBG5");
  EXPECT_FALSE(StarLit(5)) << "a second star while the first runs is ignored";
  RunFor(1.2);
  EXPECT_FALSE(Active(kRate)) << "closes itself half a second later";
  EXPECT_FALSE(Blocking());

  Tap("Canvas/Buttons/ButtonRateUs");
  Settle();
  EXPECT_FALSE(Active(kGate));
  EXPECT_FALSE(Active(kRate)) << "once rated the button only clicks";
}

TEST_F(HomeScreenTest, ClosingDuringTheStarRoutineClosesOnce) {
  ReachHome();
  // With the gate off the rate button opens the pop-up directly, which keeps the gate's own
  // back-key entry out of the count below.
  ParentalGate::bGateEnabled = false;
  Tap("Canvas/Buttons/ButtonRateUs");
  Settle();
  ASSERT_TRUE(Active(kRate));
  ASSERT_EQ(EscapeButtonManager::EscapeButonFunctionStack.back(), "ClosePopUpMenuEsc*PopUpRate");
  // Taken while the pop-up is open, so it includes the pop-up's entry; after one close the stack
  // must be one shorter.
  const size_t depth = EscapeButtonManager::EscapeButonFunctionStack.size();
  // The two taps take four frames, about 0.07 s, so the close button is pressed well inside the
  // routine's half second.
  Tap(kStars + "StarBG2");
  Tap(kRate + "/AnimationHolder/Body/ButtonClose");  // before the routine's own close
  // Long enough for the routine to reach its own close as well. If that popped a second entry,
  // "ExitGame" would be gone from the stack.
  RunFor(1.5);
  EXPECT_FALSE(Active(kRate));
  EXPECT_FALSE(Blocking());
  EXPECT_EQ(EscapeButtonManager::EscapeButonFunctionStack.size(), depth - 1) << "one close pops one entry";
  EXPECT_EQ(EscapeButtonManager::PeekEscapeButonFunction(), "ExitGame");
}

TEST_F(HomeScreenTest, ButtonsSquashWhilePressedAndComeBackToRest) {
  ReachHome();
  auto scale = [&](const std::string& path) { return Obj(path)->transform().localScale().x; };
  const std::string b = "Canvas/Buttons/ButtonReset";
  eng::ui::RefreshUi();
  eng::Vec2 p = Obj(b)->GetComponent<eng::RectTransform>()->ScreenRect().center();
  eng::ui::PointerDown(p);
  // Eight frames are about 0.13 s, by which time the button must be down to 0.9 of its size.
  Frames(8);
  EXPECT_NEAR(scale(b), 0.9f, 0.01f) << "pressed";
  eng::ui::PointerUp(p);
  // Three frames, 0.05 s, after the release the button must be more than halfway back; full size
  // is asked for only after the longer wait.
  Frames(3);
  EXPECT_GT(scale(b), 0.95f);
  RunFor(0.4);
  EXPECT_FLOAT_EQ(scale(b), 1.0f) << "at rest again";

  // A button hidden while pressed (its pop-up closes) is not left small.
  Tap("Canvas/Buttons/ButtonMoreGames");
  Settle();
  const std::string ok = kMore + "/AnimationHolder/Body/ButtonOk";
  eng::ui::RefreshUi();
  p = Obj(ok)->GetComponent<eng::RectTransform>()->ScreenRect().center();
  eng::ui::PointerDown(p);
  Frames(8);
  // Closed from code because the pointer is still held down on the button.
  MenuManager::Instance()->ClosePopUpMenu(Obj(kMore));
  Settle();
  // The release comes when the button is already hidden, so the return to full size cannot depend
  // on the button seeing it.
  eng::ui::PointerUp(p);
  Frames(1);
  EXPECT_FLOAT_EQ(scale(ok), 1.0f);
}

TEST_F(HomeScreenTest, NoThanksIsRememberedAcrossStarts) {
  ReachHome();
  ParentalGate::bGateEnabled = false;  // the setting for tests
  Tap("Canvas/Buttons/ButtonRateUs");
  Settle();
  ASSERT_TRUE(Active(kRate)) << "with the gate off the pop-up opens at once";
  Tap(kRate + "/AnimationHolder/Body/ButtonNoThanks");
  // Read before the window has closed: the answer is stored by the tap itself and not by the end
  // of the animation.
  EXPECT_EQ(DiskInt(keys::kAlreadyRated, 0), 1);
  Settle();
  EXPECT_FALSE(Active(kRate));

  Quit();
  // The second start uses the same directory. Start() sets Rate::alreadyRated to 0, so the 1
  // expected below can only have been read from the store.
  ReachHome();
  EXPECT_EQ(Rate::alreadyRated, 1) << "read back by the first home visit";
  Tap("Canvas/Buttons/ButtonRateUs");
  Settle();
  EXPECT_FALSE(Active(kRate));
}

TEST_F(HomeScreenTest, ClosingTheGateDropsItsAction) {
  ReachHome();
  // Both ways run in one start, so anything the first close leaves behind would show up in the
  // second round.
  for (const char* how : {"close button", "back key"}) {
    SCOPED_TRACE(how);
    Tap("Canvas/Buttons/ButtonRateUs");
    Settle();
    ASSERT_TRUE(Active(kGate));
    if (std::string(how) == "back key") BackKey();
    else Tap(kGate + "/AnimationHolder/Body/ButtonClose");
    Settle();
    EXPECT_FALSE(Active(kGate));
    // The right answer arriving after the close (a late key event) must not
    // run the dropped action.
    ParentalGate* gate = ParentalGate::Find();
    ASSERT_NE(gate, nullptr);
    // The keypad is off screen after the close, so the digits go straight to KeyPressed, as
    // numbers and not characters.
    for (char d : std::to_string(gate->answer())) gate->KeyPressed(d - '0');
    Settle();
    EXPECT_FALSE(Active(kRate));
    EXPECT_FALSE(Blocking());
    EXPECT_EQ(EscapeButtonManager::PeekEscapeButonFunction(), "ExitGame") << "the gate's entry is gone";
  }
  // No rating may be stored after either round; a key that was never written counts as 0 as well.
  EXPECT_EQ(DiskInt(keys::kAlreadyRated, 0), 0);
}

// The publisher's exit button leaves the app only through the gate.
TEST_F(HomeScreenTest, ExitButtonLeavesOnlyThroughTheGate) {
  ReachHome();
  ASSERT_TRUE(Active("Canvas/Publisher/ButtonExit")) << "exit shows on every channel";
  Tap("Canvas/Publisher/ButtonExit");
  Settle();
  EXPECT_TRUE(Active(kGate));
  EXPECT_FALSE(engine_->quitRequested());
  // First round: the gate is closed unanswered, which must drop the exit request. Only the second
  // round types the answer.
  Tap(kGate + "/AnimationHolder/Body/ButtonClose");
  Settle();
  EXPECT_FALSE(engine_->quitRequested()) << "a child closing the gate stays in the game";
  Tap("Canvas/Publisher/ButtonExit");
  Settle();
  PassGate();
  EXPECT_TRUE(engine_->quitRequested()) << "test mode: the bridge's exit quits";
}

// Where the app cannot close itself (a browser page), exit past the gate
// brings the home screen back, working, on either channel path.
TEST_F(HomeScreenTest, ExitWhereTheAppCannotCloseGoesBackHome) {
  struct RestoreCanClose {
    ~RestoreCanClose() { eng::SetAppCanClose(true); }
  } restore;
  eng::SetAppCanClose(false);
  for (const char* channel : {"", "overseas"}) {
    SCOPED_TRACE(std::string("channel \"") + channel + "\"");
    ReachHome(channel);
    const size_t before = loaded_.size();
    Tap("Canvas/Publisher/ButtonExit");
    Settle();
    PassGate();
    ASSERT_TRUE(RunUntil([&] { return loaded_.size() > before && loaded_.back() == "HomeScene"; }, 4.0));
    EXPECT_FALSE(engine_->quitRequested());
    std::vector<std::string> seq(loaded_.begin() + static_cast<long>(before), loaded_.end());
    EXPECT_EQ(seq, (std::vector<std::string>{"TransitionScene", "HomeScene"})) << "behind the transition's cover";
    ASSERT_TRUE(RunUntil([&] { return !Blocking() && !LevelTransition::IsBusy(); }, 3.0));
    EXPECT_FALSE(Active(kGate));
    EXPECT_EQ(EscapeButtonManager::PeekEscapeButonFunction(), "ExitGame");
    Tap("Canvas/Publisher/ButtonExit");
    Settle();
    EXPECT_TRUE(Active(kGate)) << "the home screen answers again";
    Quit();
  }
}

TEST_F(HomeScreenTest, ResetEmptiesTheSavedLevelsOnDiskOnlyBehindTheGate) {
  const std::string levels = "99;50;0;12;99;99;99;99;99;1;";
  eng::Prefs().SetString(keys::kData2, levels);
  ReachHome();
  const auto before = GameData::FlavorsContainersList;
  Tap("Canvas/Buttons/ButtonReset");
  Settle();
  EXPECT_EQ(DiskString(keys::kData2), levels) << "a child's tap only opens the gate";
  Tap(kGate + "/AnimationHolder/Body/ButtonClose");
  Settle();
  EXPECT_EQ(DiskString(keys::kData2), levels) << "closing the gate keeps the levels";
  Tap("Canvas/Buttons/ButtonReset");
  Settle();
  PassGate();
  EXPECT_EQ(DiskString(keys::kData2), "0;0;0;0;0;0;0;0;0;0;");
  EXPECT_EQ(GameData::FlavorsContainersList, before) << "memory changes when the flavour scene reads the list";
}

// The publisher's video is an advert: it plays only after the gate.
TEST_F(HomeScreenTest, TheVideoButtonPlaysOnlyThroughTheGate) {
  ReachHome();
  auto* reward = Obj("Canvas/Publisher/ButtonReward")->GetComponent<ButtonMgr>();
  ASSERT_NE(reward, nullptr);
  eng::LogCapture log;
  reward->clickReward();
  Settle();
  EXPECT_TRUE(Active(kGate));
  EXPECT_FALSE(log.Contains("openVideo"));
  BackKey();
  Settle();
  EXPECT_FALSE(log.Contains("openVideo")) << "the back key closed the gate";
  reward->clickReward();
  Settle();
  PassGate();
  EXPECT_TRUE(log.Contains("openVideo"));
}

TEST_F(HomeScreenTest, SoundButtonFlipsEachSwitchAndStoresBoth) {
  struct Case {
    int sound, music;
  };
  // All four combinations, because each switch flips by itself: sound 1 with music 0 must become
  // sound 0 with music 1, not both the same.
  for (Case c : {Case{1, 1}, Case{1, 0}, Case{0, 1}, Case{0, 0}}) {
    SCOPED_TRACE(testing::Message() << "sound " << c.sound << " music " << c.music);
    // Stored between runs; ReachHome() starts the app anew and reads both values from disk.
    eng::Prefs().SetInt(keys::kSoundOn, c.sound);
    eng::Prefs().SetInt(keys::kMusicOn, c.music);
    ReachHome();
    SoundManager* sm = SoundManager::Instance();
    ASSERT_NE(sm, nullptr);
    Tap("Canvas/Buttons/ButtonSound");
    // The default of -1 tells a key that is missing on disk from a stored 0.
    EXPECT_EQ(DiskInt(keys::kSoundOn, -1), 1 - c.sound);
    EXPECT_EQ(DiskInt(keys::kMusicOn, -1), 1 - c.music);
    // The picture follows the new state: a switch that was 0 is now on, so SoundOn shows.
    EXPECT_EQ(Active("Canvas/Buttons/ButtonSound/SoundOn"), c.sound == 0);
    EXPECT_EQ(Active("Canvas/Buttons/ButtonSound/SoundOff"), c.sound == 1);
    EXPECT_EQ(sm->ButtonClick->mute(), c.sound == 1);
    EXPECT_TRUE(Blocking()) << "input off for a moment";
    // The tap itself used two frames, so with this wait the 0.3 s are over with room to spare.
    RunFor(0.35);
    EXPECT_FALSE(Blocking()) << "back after 0.3 real seconds";
    EXPECT_EQ(sm->gameplayMusic->isPlaying(), c.music == 0);
    // Ends the run here, so the next row's values are stored with no app running.
    Quit();
  }
}

TEST_F(HomeScreenTest, MoreGamesOpensAndClosesWithTheBlockReleased) {
  ReachHome();
  Tap("Canvas/Buttons/ButtonMoreGames");
  EXPECT_TRUE(Active(kMore));
  // The window is active from the tap on, but the block lasts until its opening animation is
  // through.
  Settle();
  EXPECT_FALSE(Blocking()) << "the window's opening releases the block";
  Tap(kMore + "/AnimationHolder/Body/ButtonOk");
  Settle();
  EXPECT_FALSE(Active(kMore));
  EXPECT_FALSE(Blocking());
}

TEST_F(HomeScreenTest, PlayReachesTheCupDecorationOnceAndItOpens) {
  ReachHome();
  // The launch has already put its own scenes in the list; only what comes after this index
  // belongs to the Play button.
  const size_t before = loaded_.size();
  Tap("Canvas/Buttons/ButtonPlay");
  // Calls the handler directly, because a tap would be stopped by the block and would not test a
  // second press.
  HomeScene::Instance()->btnPlayClick();  // a second press (the button is blocked by then)
  ASSERT_TRUE(RunUntil([&] { return engine_->activeSceneName() == "CupDecoration"; }, 4.0));
  // A second transition begun by the second press would show here as extra names.
  std::vector<std::string> seq(loaded_.begin() + static_cast<long>(before), loaded_.end());
  EXPECT_EQ(seq, (std::vector<std::string>{"TransitionScene", "CupDecoration"}));
  EXPECT_TRUE(RunUntil([&] { return !Blocking() && !LevelTransition::IsBusy(); }, 3.0))
      << "the cover opens and input comes back";
  // Its home button asks first; "yes" leads back to a covered, then opened,
  // home screen.
  Tap("Canvas/ButtonHome");
  // The question window blocks input while it opens, so the yes button can be tapped only after
  // that.
  ASSERT_TRUE(RunUntil([&] { return !Blocking(); }, 3.0));
  Tap("Canvas/MenuManager/PopUps/PopUpAreYouSure/AnimationHolder/Body/ButtonYes");
  ASSERT_TRUE(RunUntil([&] { return engine_->activeSceneName() == "HomeScene"; }, 4.0));
  EXPECT_TRUE(RunUntil([&] { return !Blocking() && !LevelTransition::IsBusy(); }, 3.0));
}

// Taps every touchable thing of the home screen and its pop-ups in a seeded
// random order (and the back key), and after each one requires that input
// comes back within 2.5 real seconds: blocked input with nothing to release
// it is a soft lock.
TEST_F(HomeScreenTest, NoSequenceOfTapsLeavesTheScreenBlocked) {
  ReachHome();
  // A fixed seed gives the same order of taps on each run, so the step named in a failure can be
  // reached again.
  engine_->Seed(7);
  // ButtonPlay and the exit button are not in the list: the steps below require the home scene to
  // stay active.
  const std::vector<std::string> targets = {
      "Canvas/Buttons/ButtonSound",     "Canvas/Buttons/ButtonReset",   "Canvas/Buttons/ButtonMoreGames",
      "Canvas/Buttons/ButtonRateUs",    "Canvas/Mascot/Body",           kMore + "/AnimationHolder/Body/ButtonOk",
      kMore + "/AnimationHolder/Body/ButtonClose", kMore + "/AnimationHolder/Body/ContentHolder/Tiles/Game2",
      kRate + "/AnimationHolder/Body/ButtonClose", kGate + "/AnimationHolder/Body/ButtonClose",
      kKeypad + "Key1",                 kKeypad + "Key7",               kKeypad + "KeyErase",
      kKeypad + "Hints/Hint1",          kKeypad + "Hints/Hint2",        kKeypad + "Hints/Hint3",
      "BACK"};
  for (int step = 0; step < 250; ++step) {
    // The upper end is exclusive: 17 targets give the indexes 0 to 16.
    const std::string& t = targets[static_cast<size_t>(engine_->RandomRange(0, static_cast<int>(targets.size())))];
    SCOPED_TRACE(testing::Message() << "step " << step << ": " << t);
    if (t == "BACK") {
      BackKey();
    } else {
      // A hidden target uses up its step without running a frame, so fewer than 250 taps are sent.
      if (!Active(t)) continue;  // not on screen now
      Tap(t);
    }
    // Half the time the next tap comes at once, half after a pause.
    if (engine_->RandomRange(0, 2) == 0) continue;
    ASSERT_TRUE(RunUntil([&] { return !Blocking(); }, 2.5));
    ASSERT_EQ(engine_->activeSceneName(), "HomeScene");
  }
  // The last step may have skipped its wait, so the block is checked once more after the loop.
  ASSERT_TRUE(RunUntil([&] { return !Blocking(); }, 2.5));
  // Whatever is open can still be closed by the back key, down to "ExitGame".
  for (int i = 0; i < 6 && EscapeButtonManager::PeekEscapeButonFunction() != "ExitGame"; ++i) {
    // Each press may close one window, and 0.6 s lets it finish before the next. Six rounds bound
    // the loop if an entry will not go away.
    BackKey();
    RunFor(0.6);
  }
  EXPECT_EQ(EscapeButtonManager::PeekEscapeButonFunction(), "ExitGame");
  // A name left in activeMenu is accepted as long as that window is not showing.
  EXPECT_TRUE(MenuManager::activeMenu.empty() || !Active(kPopUps + MenuManager::activeMenu));
}

}  // namespace
}  // namespace hometest

namespace hometest {
namespace {

// The real assets with one pop-up template missing (links to everything
// else), as a broken install might have them.
class MissingTemplateTest : public HomeScreenTest {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    HomeScreenTest::SetUp();
    oldRoot_ = eng::AssetsRoot();
    root_ = fs::temp_directory_path() / ("slush-assets-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "templates");
    const fs::path real = fs::absolute(oldRoot_);
    for (const auto& e : fs::directory_iterator(real))
      if (e.path().filename() != "templates") fs::create_directory_symlink(e.path(), root_ / e.path().filename());
    for (const auto& e : fs::directory_iterator(real / "templates"))
      if (e.path().filename() != "PopUpParentalGate.json") fs::create_symlink(e.path(), root_ / "templates" / e.path().filename());
    eng::SetAssetsRoot(root_.string());
  }
  void TearDown() override {
    HomeScreenTest::TearDown();
    eng::SetAssetsRoot(oldRoot_);
    std::filesystem::remove_all(root_);
  }
  std::string oldRoot_;
  std::filesystem::path root_;
};

// One line names the missing template; the home screen opens, its guarded
// buttons do nothing (no gate, no way past it) and Play still plays.
TEST_F(MissingTemplateTest, AMissingPopUpTemplateLeavesTheHomeScreenWorking) {
  eng::LogCapture log;
  ReachHome();
  EXPECT_EQ(engine_->activeSceneName(), "HomeScene");
  EXPECT_TRUE(log.Contains("PopUpParentalGate")) << log.Text();
  EXPECT_EQ(ParentalGate::Find(), nullptr);
  Tap("Canvas/Buttons/ButtonRateUs");
  Settle();
  EXPECT_FALSE(Active(kRate)) << "nothing behind the gate opens without it";
  EXPECT_FALSE(Blocking());
  Tap("Canvas/Buttons/ButtonPlay");
  ASSERT_TRUE(RunUntil([&] { return engine_->activeSceneName() == "CupDecoration"; }, 4.0));
}

}  // namespace
}  // namespace hometest
