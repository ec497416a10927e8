// The drinking scene on its real scene file: the sink rate while a finger
// that went down on the drink is held, the end pop-up, replay, next (the
// play-through reset with the pictures still shown) and the way home.
#include <fstream>
#include <memory>
#include <sstream>

#include "engine/anim/animation.h"
#include "engine/content/scene_loader.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/render/sprite.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "game/scenes/slush/drink_slush_scene.h"
#include "game/shell/menu_manager.h"
#include "game/shell/sound_manager.h"
#include "game/shell/tutorial.h"
#include "game/state/game_data.h"
#include "tests/drink/drink_fixture.h"

namespace drinktest {
namespace {

constexpr const char* kTouch = "Canvas/Drink/TouchTarget";

float Height(const DrinkSlushScene& s) { return s.slushSizeY; }

// Each phase runs for one second of 60 Hz frames; the slush must have moved
// by `sinks` heights x 0.15 over it (0: still).
TEST_F(DrinkTest, SinksAtItsRateOnlyWhileAFingerFromTheDrinkIsDown) {
  Open();
  const float h = Height(Scene());
  ASSERT_GT(h, 100.0f);
  ASSERT_FLOAT_EQ(SlushY(), Scene().rtSlushPos.y);
  const eng::Vec2 drink = Centre(kTouch);
  const eng::Vec2 offDrink{drink.x, 900.0f};  // high above the cup, on no collider

  struct Phase {
    const char* what;
    std::function<void()> begin;
    float sinks;
  };
  const Phase phases[] = {
      {"held on the drink", [&] { Press(drink); }, 1.0f},
      {"slid off while held (the hit test is only at the press)", [&] { Move(offDrink); }, 1.0f},
      {"released", [&] { Release(offDrink); }, 0.0f},
      {"pressed off the drink", [&] { Press(offDrink); }, 0.0f},
      {"released again", [&] { Release(offDrink); }, 0.0f},
      {"held on the drink again (drinking resumes)", [&] { Press(drink); }, 1.0f},
  };
  for (const Phase& ph : phases) {
    SCOPED_TRACE(ph.what);
    const float before = SlushY();
    ph.begin();  // one frame
    Frames(59);
    // 0.15 slush heights a second of drinking: a full slush is gone in 6.7 s.
    const float expected = ph.sinks * h * 0.15f;
    EXPECT_NEAR(before - SlushY(), expected, h * 0.15f / 30.0f);
    EXPECT_FLOAT_EQ(CopySlushY(), SlushY()) << "the capture copy follows every move";
  }
}

TEST_F(DrinkTest, AnyPressStopsTheHintEvenOffTheDrink) {
  Open();
  ASSERT_NE(Tutorial::Instance, nullptr);
  RunFor(0.5);
  ASSERT_TRUE(Tutorial::Instance->bActive) << "hint 0 shows once drinking is possible";
  // A point near the upper right corner of the 540 by 960 screen, away from the cup. That bDrink
  // stays false below shows the hint was stopped by a press which started no drinking.
  Press({500.0f, 900.0f});
  Release({500.0f, 900.0f});
  EXPECT_FALSE(Tutorial::Instance->bActive);
  EXPECT_FALSE(Scene().bDrink);
}

TEST_F(DrinkTest, EmptyDrinkCelebratesThenReplayRefillsExactlyAndWaitsForANewPress) {
  Open();
  const float h = Height(Scene());
  // Copied before anything is drunk, so the refill is compared with the first position and not
  // with whatever the scene holds later.
  const eng::Vec2 start = Scene().rtSlushPos;
  DrinkToTheEnd();
  // The slush sinks in whole frame steps and the last one can go past the end, so the level is
  // only bounded here, while the refill below must match exactly.
  EXPECT_LE(SlushY(), -h) << "gone below the cup";
  EXPECT_FALSE(Scene().bEnableDrink);
  EXPECT_FALSE(Scene().bDrink);
  EXPECT_TRUE(Obj("Canvas/Confetti") != nullptr && Obj("Canvas/Confetti")->activeSelf()) << "confetti at the end";
  EXPECT_TRUE(Obj("Canvas/PopUps/PopUpReplay")->activeInHierarchy());

  Tap("Canvas/PopUps/PopUpReplay/AnimationHolder/Body/ButtonReplay");
  EXPECT_FLOAT_EQ(SlushY(), start.y) << "the exact start, also after the last frame overshot";
  EXPECT_FLOAT_EQ(CopySlushY(), start.y);
  EXPECT_TRUE(Scene().bEnableDrink);
  // If the old press still counted, 1.5 s would sink the slush by 0.225 of its height.
  RunFor(1.5);
  EXPECT_FLOAT_EQ(SlushY(), start.y) << "no finger on the drink: nothing is drunk after a replay";
  EXPECT_TRUE(MenuManager::activeMenu.empty());

  // And it can be drunk to the end again.
  DrinkToTheEnd();
  EXPECT_LE(SlushY(), -h);
}

// The toppings lie over the glass at the start, on both the visible drink
// and its capture copy, where the slush is; as the drink goes down they go
// with it and sink in (gone over the first tenth of its height, leaving
// their copies in the slush picture under the glass); a replay brings them
// back. Without a toppings picture there is nothing over the glass.
TEST_F(DrinkTest, ToppingsStartOverTheGlassAndSinkInWithTheDrink) {
  auto toppings = eng::Texture::Create(48, 70);
  toppings->Fill({1, 0.6f, 0.2f, 1});
  GameData::FinishedToppingsSprite = toppings;
  Open();
  auto* img = Obj("Canvas/Drink/ToppingsImage")->GetComponent<eng::RawImage>();
  auto* copy = Obj("CaptureCanvas/SC_Drink/SC_ToppingsImage")->GetComponent<eng::RawImage>();
  auto y = [](eng::RawImage* i) { return i->GetComponent<eng::RectTransform>()->anchoredPosition.y; };
  for (eng::RawImage* i : {img, copy}) {
    EXPECT_TRUE(i->enabled());
    EXPECT_EQ(i->texture(), toppings);
    EXPECT_FLOAT_EQ(i->color.a, 1.0f);
  }
  const float h = Height(Scene());
  const eng::Vec2 drink = Centre("Canvas/Drink/TouchTarget");
  Press(drink);
  ASSERT_TRUE(RunUntil([&] { return SlushY() < -0.05f * h; }, 2.0));
  Release(drink);
  for (eng::RawImage* i : {img, copy}) {
    EXPECT_FLOAT_EQ(y(i), SlushY()) << "the toppings go down with the drink";
    EXPECT_GT(i->color.a, 0.2f);
    EXPECT_LT(i->color.a, 0.8f) << "half sunk in";
  }
  Press(drink);
  ASSERT_TRUE(RunUntil([&] { return SlushY() < -0.12f * h; }, 2.0));
  Release(drink);
  EXPECT_FLOAT_EQ(img->color.a, 0.0f);
  EXPECT_FLOAT_EQ(copy->color.a, 0.0f);
  DrinkToTheEnd();
  Tap("Canvas/PopUps/PopUpReplay/AnimationHolder/Body/ButtonReplay");
  for (eng::RawImage* i : {img, copy}) {
    EXPECT_FLOAT_EQ(i->color.a, 1.0f) << "full again";
    EXPECT_FLOAT_EQ(y(i), Scene().rtSlushPos.y);
  }

  GameData::FinishedToppingsSprite = nullptr;
  engine_->Shutdown();
  engine_.reset();
  Open();
  EXPECT_FALSE(Obj("Canvas/Drink/ToppingsImage")->GetComponent<eng::RawImage>()->enabled());
  EXPECT_FALSE(Obj("CaptureCanvas/SC_Drink/SC_ToppingsImage")->GetComponent<eng::RawImage>()->enabled());
}

TEST_F(DrinkTest, NextResetsThePlayThroughKeepsThePicturesShownAndGoesHome) {
  auto slush = eng::Texture::Create(48, 70);
  slush->Fill({0.2f, 0.8f, 0.3f, 1.0f});
  auto cup = eng::Sprite::Create(eng::Texture::Create(48, 70), {}, {0, 0});
  std::weak_ptr<eng::Texture> slushAlive = slush;
  GameData::FinishedSlushSprite = slush;
  GameData::FinishedCupSprite = cup;
  GameData::selectedFlavor = 4;
  GameData::strawImgIndex = 2;
  // The test gives up its own reference, so from here the texture lives only as long as GameData
  // or the scene holds it, and the weak pointer can tell when both have let go. The cup stays held
  // by the test, so its checks show only which sprite is displayed.
  slush.reset();
  Open();
  auto* slushImg = Obj("Canvas/Drink/SlushMask/SlushImage")->GetComponent<eng::RawImage>();
  auto* cupImg = Obj("Canvas/Drink/CupImage")->GetComponent<eng::Image>();
  EXPECT_EQ(slushImg->texture(), GameData::FinishedSlushSprite);
  EXPECT_EQ(Obj("CaptureCanvas/SC_Drink/SC_SlushMask/SC_SlushImage")->GetComponent<eng::RawImage>()->texture(),
            GameData::FinishedSlushSprite);
  EXPECT_EQ(cupImg->sprite(), cup);
  // The stored index counts from 0, so index 2 is the third straw.
  EXPECT_EQ(Obj("Canvas/Drink/StrawCup")->GetComponent<eng::Image>()->spriteName(), "straw_curly") << "Straw3";

  DrinkToTheEnd();
  Tap("Canvas/PopUps/PopUpReplay/AnimationHolder/Body/ButtonNext");
  EXPECT_EQ(GameData::selectedFlavor, -1) << "the play-through is over";
  EXPECT_EQ(GameData::FinishedSlushSprite, nullptr);
  EXPECT_EQ(GameData::FinishedCupSprite, nullptr);
  // GameData has just dropped its reference, so what keeps the texture alive now is the scene
  // showing it. If the reset also cleared the images, the drink would vanish during the wait
  // before leaving.
  ASSERT_FALSE(slushAlive.expired()) << "the scene still shows the slush";
  EXPECT_EQ(slushImg->texture(), slushAlive.lock());
  EXPECT_EQ(cupImg->sprite(), cup);

  // The tap itself took two frames, so about 1.83 s have passed since the press, still short of
  // the two seconds.
  RunFor(1.8);
  EXPECT_EQ(engine_->activeSceneName(), "DrinkSlush") << "two seconds before leaving";
  ASSERT_TRUE(RunUntil([&] { return engine_->activeSceneName() == "HomeScene"; }, 5.0));
  // A few more frames after the change of scene let the old objects go, and the last reference to
  // the texture with them.
  RunFor(0.2);
  EXPECT_TRUE(slushAlive.expired()) << "gone with the scene that showed it";
}

TEST_F(DrinkTest, HomeYesLeavesWithoutResetting) {
  // A value other than the -1 that a reset leaves, so the last check can tell a kept play-through
  // from a cleared one.
  GameData::selectedFlavor = 6;
  Open();
  Tap("Canvas/ButtonHome");
  ASSERT_TRUE(RunUntil([] { return MenuManager::activeMenu == "PopUpAreYouSure"; }, 2.0));
  // The pop-up is already the active menu while it still animates, and a tap on its button would
  // be blocked until that ends.
  RunFor(1.0);
  Tap("Canvas/PopUps/PopUpAreYouSure/AnimationHolder/Body/ButtonYes");
  ASSERT_TRUE(RunUntil([&] { return engine_->activeSceneName() == "HomeScene"; }, 5.0));
  EXPECT_EQ(GameData::selectedFlavor, 6);
}

// The back key never leaves the drink on its own: on the home confirmation
// it answers "No" (twice, 0.6 s apart, as a child presses it); on the end
// pop-up over the empty cup, where only Next leads on, it does what Next does.
TEST_F(DrinkTest, BackAnswersTheConfirmationNoAndTheEmptyCupsPopUpAsNext) {
  GameData::selectedFlavor = 4;
  Open();
  auto back = [&] {
    eng::ui::QueueBackKey();
    Frames(1);
  };
  back();
  EXPECT_EQ(MenuManager::activeMenu, "PopUpAreYouSure");
  RunFor(0.6);
  back();
  EXPECT_EQ(MenuManager::activeMenu, "");
  RunFor(2.0);
  EXPECT_EQ(engine_->activeSceneName(), "DrinkSlush");
  EXPECT_EQ(GameData::selectedFlavor, 4);
  EXPECT_TRUE(Scene().bEnableDrink) << "and the drink goes on";

  DrinkToTheEnd();
  back();
  EXPECT_EQ(GameData::selectedFlavor, -1) << "the play-through is over, as with Next";
  ASSERT_TRUE(RunUntil([&] { return engine_->activeSceneName() == "HomeScene"; }, 5.0));
}

TEST_F(DrinkTest, PopUpOpenStopsADrinkInProgress) {
  Open();
  const eng::Vec2 drink = Centre(kTouch);
  Press(drink);
  RunFor(0.5);
  // The handler is called directly because the finger must stay down: Tap ends with a release,
  // which would stop the drinking by itself and prove nothing about the pop-up.
  Scene().ButtonHomeClicked();
  // The level is sampled only after the pop-up has had a few frames to take hold; from then on it
  // must not change at all, where a second of drinking would take 0.15 of the height.
  RunFor(0.1);
  const float y = SlushY();
  RunFor(1.0);
  EXPECT_FLOAT_EQ(SlushY(), y) << "no drinking behind a pop-up";
  Release(drink);
}

// The mascot on the table watches, sips with the child (a squash with happy
// closed eyes when a drinking press starts and every 0.9 s of it), cheers
// with the confetti and watches again after a replay.
TEST_F(DrinkTest, MascotSipsWithEachSipAndCheersAtTheEnd) {
  Open();
  auto* mascot = Obj("Canvas/Mascot/Body")->GetComponent<eng::Animator>();
  auto* eyes = Obj("Canvas/Mascot/Body/Eyes")->GetComponent<eng::Image>();
  ASSERT_NE(mascot, nullptr);
  EXPECT_EQ(mascot->currentStateName(), "Watch");
  EXPECT_EQ(eyes->spriteName(), "home_mascot_eyes_look") << "eyes on the drink";

  const eng::Vec2 drink = Centre(kTouch);
  int sips = 0;
  bool happyEyes = false;
  std::string_view was = mascot->currentStateName();
  float wasTime = mascot->stateTime();
  auto watch = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      Frames(1);
      const std::string_view now = mascot->currentStateName();
      if (now == "Sip" && (was != "Sip" || mascot->stateTime() < wasTime)) ++sips;
      if (now == "Sip" && eyes->spriteName() == "home_mascot_eyes_closed") happyEyes = true;
      was = now;
      wasTime = mascot->stateTime();
    }
  };
  Press(drink);
  watch(119);  // two seconds of drinking: sips at 0, 0.9 and 1.8 s
  EXPECT_EQ(sips, 3);
  EXPECT_TRUE(happyEyes);
  Release(drink);
  watch(60);
  EXPECT_EQ(sips, 3) << "no sips while nobody drinks";
  EXPECT_EQ(mascot->currentStateName(), "Watch");

  DrinkToTheEnd();
  EXPECT_EQ(mascot->currentStateName(), "Cheer");
  Tap("Canvas/PopUps/PopUpReplay/AnimationHolder/Body/ButtonReplay");
  Frames(2);
  EXPECT_EQ(mascot->currentStateName(), "Watch");
}

// The stored straw index is checked before it picks a picture; the stored
// place and size are used on the visible straw and on the capture copy's.
TEST_F(DrinkTest, StrawFromTheStoredIndexPlaceAndSize) {
  struct Case {
    int index;
    const char* sprite;
    int errors;
  };
  // Valid indices run from 0 to 4. The rows with -1 and 5 sit just outside each end and 99 far
  // outside; these fall back to the straw of index 0 and log one error, not one for each of the
  // two straws.
  const Case cases[] = {{0, "straw_striped", 0}, {4, "straw_zigzag", 0}, {1, "straw_bendy", 0},
                        {-1, "straw_striped", 1}, {5, "straw_striped", 1}, {99, "straw_striped", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    GameData::strawImgIndex = c.index;
    GameData::strawImgPos = {60.0f, 320.0f, 0.0f};
    GameData::strawImgSize = {110.0f, 380.0f};
    // Created before the scene opens, so that errors logged while it loads and starts are counted,
    // and anew for each case, so that counts do not add up.
    eng::LogCapture log;
    Open();
    EXPECT_EQ(log.Errors(), c.errors) << log.Text();
    for (const char* path : {"Canvas/Drink/StrawCup", "CaptureCanvas/SC_Drink/SC_StrawCup"}) {
      SCOPED_TRACE(path);
      eng::GameObject* straw = Obj(path);
      EXPECT_EQ(straw->GetComponent<eng::Image>()->spriteName(), c.sprite);
      auto* rt = straw->GetComponent<eng::RectTransform>();
      EXPECT_NEAR(rt->size().x, 110.0f, 1e-3f);
      EXPECT_NEAR(rt->size().y, 380.0f, 1e-3f);
      EXPECT_NEAR(straw->transform().localPosition().x, 60.0f, 1e-3f);
      EXPECT_NEAR(straw->transform().localPosition().y, 320.0f, 1e-3f);
    }
    // Open builds the new engine before its assignment would drop the old one, so the old engine
    // is shut down and released here to keep two from existing at once.
    engine_->Shutdown();
    engine_.reset();
  }
}

TEST_F(DrinkTest, BubblesRiseInTheStrawOnlyWhileDrinking) {
  Open();
  eng::GameObject* bubbles = Obj("Canvas/Drink/StrawCup/Bubbles");
  ASSERT_NE(bubbles, nullptr);
  EXPECT_FALSE(bubbles->activeSelf());
  const eng::Vec2 drink = Centre(kTouch);
  Press(drink);
  Frames(2);
  ASSERT_TRUE(bubbles->activeSelf());
  auto* first = bubbles->children().front()->GetComponent<eng::RectTransform>();
  // Read only once the bubbles are active, then compared with the value five frames, a twelfth of
  // a second, later.
  const float a = first->anchorMin.y;
  Frames(5);
  EXPECT_GT(first->anchorMin.y, a) << "rising";
  Release(drink);
  EXPECT_FALSE(bubbles->activeSelf());
}


// With the app's sound manager (it comes with the launch screen and
// survives): the slurp plays while the finger is held on the drink, stops
// when it lifts and when the drink is gone, and the jingle marks the end.
TEST_F(DrinkTest, SlurpWhileHeldStopsOnReleaseAndAtTheEnd) {
  OpenAfterTheLaunchScreen();
  SoundManager& sm = *SoundManager::Instance();
  ASSERT_NE(sm.DrinkSlush, nullptr);
  const eng::Vec2 drink = Centre(kTouch);
  EXPECT_FALSE(sm.DrinkSlush->isPlaying());
  Press(drink);
  RunFor(0.5);
  EXPECT_TRUE(sm.DrinkSlush->isPlaying()) << "slurping";
  Release(drink);
  EXPECT_FALSE(sm.DrinkSlush->isPlaying());
  Press(drink);
  ASSERT_TRUE(RunUntil([&] { return !Scene().bEnableDrink; }, 10.0));
  EXPECT_FALSE(sm.DrinkSlush->isPlaying()) << "nothing left to slurp";
  EXPECT_TRUE(sm.ActionCompleted->isPlaying()) << "the jingle";
  Release(drink);
}


// Whatever stops a drink in progress stops the slurp with it: a pop-up
// opening over it (home, or the end pop-up), or the app losing focus. The
// finger still held afterwards does not drink on; a new press does.
TEST_F(DrinkTest, TheSlurpStopsWheneverDrinkingStops) {
  struct Case {
    const char* what;
    std::function<void()> stop;
    std::function<void()> undo;
  };
  const Case cases[] = {
      {"home pop-up", [&] { Scene().ButtonHomeClicked(); },
       [&] {
         RunFor(0.6);
         Scene().ButtonHomeNoClicked();
       }},
      {"focus lost", [&] { engine_->SetFocus(false); }, [&] { engine_->SetFocus(true); }},
  };
  OpenAfterTheLaunchScreen();
  SoundManager& sm = *SoundManager::Instance();
  const eng::Vec2 drink = Centre(kTouch);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Press(drink);
    RunFor(0.3);
    ASSERT_TRUE(sm.DrinkSlush->isPlaying());
    c.stop();
    RunFor(0.1);
    EXPECT_FALSE(sm.DrinkSlush->isPlaying()) << "no slurp once drinking stopped";
    c.undo();
    ASSERT_TRUE(RunUntil([] { return MenuManager::activeMenu.empty(); }, 2.0));
    RunFor(0.6);
    const float y = SlushY();
    RunFor(0.5);
    EXPECT_FALSE(sm.DrinkSlush->isPlaying());
    EXPECT_FLOAT_EQ(SlushY(), y) << "the finger held through it does not drink on";
    Release(drink);
    RunFor(0.1);
  }
  Press(drink);
  RunFor(0.3);
  EXPECT_TRUE(sm.DrinkSlush->isPlaying()) << "a new press drinks again";
  Release(drink);
}

// A straw whose art is missing shows the stock straw after one error line,
// on the drink and on its capture copy.
TEST_F(DrinkTest, MissingStrawArtFallsBackWithOneLine) {
  // The path is relative, so the test has to run from the directory that holds assets.
  std::ifstream in("assets/scenes/DrinkSlush.json");
  std::stringstream text;
  text << in.rdbuf();
  std::string scene = text.str();
  // The quotes are part of the search text, so only a whole JSON string matches and not a longer
  // name containing it.
  const std::string art = "\"straw_zigzag\"";
  // Without a match, replace would be given npos and throw; the check also reports when the scene
  // no longer names this straw.
  ASSERT_NE(scene.find(art), std::string::npos);
  scene.replace(scene.find(art), art.size(), "\"straw_not_drawn\"");
  GameData::strawImgIndex = 4;

  // The scene is put together by hand because Open loads it by name and would bring in the
  // unedited file.
  engine_ = std::make_unique<eng::Engine>();
  eng::InstallSceneLoader(*engine_);
  eng::ui::InstallUi(*engine_);
  eng::ui::SetScreenSize(540, 960);
  std::vector<std::unique_ptr<eng::GameObject>> roots;
  ASSERT_TRUE(eng::BuildSceneFromText("DrinkSlush.json", scene, roots));
  // Capturing starts after the scene is built, so the single error counted is the one logged as
  // the scene starts, although two straws ask for the missing art.
  eng::LogCapture log;
  engine_->SetSceneNow("DrinkSlush", std::move(roots));
  ASSERT_TRUE(RunUntil([&] { return Scene().bEnableDrink; }, 5.0));
  EXPECT_EQ(log.Errors(), 1) << log.Text();
  EXPECT_TRUE(log.Contains("straw_not_drawn"));
  for (const char* path : {"Canvas/Drink/StrawCup", "CaptureCanvas/SC_Drink/SC_StrawCup"})
    EXPECT_EQ(Obj(path)->GetComponent<eng::Image>()->spriteName(), "drink_straw") << path;
}

}  // namespace
}  // namespace drinktest
