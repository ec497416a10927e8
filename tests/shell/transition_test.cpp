// Scene transitions through "TransitionScene", the cover, the single
// instance, the home confirmation, and the home start routine.
#include <gtest/gtest.h>

#include "engine/anim/animation.h"
#include "engine/anim/particles.h"
#include "engine/platform/kv_store.h"
#include "engine/render/renderer.h"
#include "game/shell/block_clicks.h"
#include "game/shell/escape_button_manager.h"
#include "game/shell/level_transition.h"
#include "game/shell/menu_manager.h"
#include "game/shell/rate.h"
#include "game/state/keys.h"
#include "tests/shell/shell_fixture.h"

namespace shelltest {
namespace {

class TransitionTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    AddScene("Game", GameScene());
    AddScene("Game2", GameScene());
    AddScene("Game3", GameScene());
    AddScene("PausingGame", GameScene(R"(, "pauseGame": true)"));
    AddScene("ForgetfulPausingGame", GameScene(R"(, "pauseGame": true, "restoreTimeScale": false)"));
  }
  eng::GameObject* Cover() {
    LevelTransition* t = LevelTransition::Instance();
    return t ? t->Cover() : nullptr;
  }
  // Scene loads since index `from`.
  std::vector<std::string> LoadedSince(size_t from) {
    return {loaded_.begin() + static_cast<long>(from), loaded_.end()};
  }
};

// A request passes through "TransitionScene"; the first request wins.
TEST_F(TransitionTest, RequestPassesThroughTransitionSceneAndFirstWins) {
  struct Case {
    const char* what;
    std::vector<std::string> requests;  // made 0.3 s apart
    std::string reached;
  };
  const Case cases[] = {
      {"one request", {"Game2"}, "Game2"},
      {"a second request within 1.2 s is ignored", {"Game2", "Game3"}, "Game2"},
      {"three taps", {"Game3", "Game2", "Game2"}, "Game3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open("Game");
    RunFor(0.5);
    const size_t from = loaded_.size();
    const double t0 = Now();
    for (size_t i = 0; i < c.requests.size(); ++i) {
      LevelTransition::Instance()->HideSceneAndLoadNext(c.requests[i]);
      EXPECT_TRUE(Blocking());
      RunFor(0.3);
    }
    ASSERT_TRUE(RunUntil([&] { return engine_.activeSceneName() == c.reached; }, 3.0));
    EXPECT_EQ(LoadedSince(from), (std::vector<std::string>{"TransitionScene", c.reached}));
    const double tTransition = loadedAt_[from] - t0;
    EXPECT_GE(tTransition, 1.2);
    EXPECT_LE(tTransition, 1.25) << "the cover closes for 1.2 game seconds";
    EXPECT_NEAR(loadedAt_[from + 1] - loadedAt_[from], kFrame, 1e-6) << "the target follows the next frame";
    EXPECT_EQ(LevelTransition::nextLevelName, c.reached);
  }
}

// The new scene starts covered and its ShowScene opens the cover; only the
// surviving instance and its cover are left.
TEST_F(TransitionTest, TargetStartsCoveredAndShowSceneOpens) {
  Open("Game");
  LevelTransition* first = LevelTransition::Instance();
  ASSERT_NE(first, nullptr);
  RunFor(0.2);
  EXPECT_FALSE(Cover()->activeSelf()) << "idle: no cover";
  first->HideSceneAndLoadNext("Game2");
  EXPECT_TRUE(Cover()->activeSelf());
  ASSERT_TRUE(RunUntil([&] { return engine_.activeSceneName() == "Game2"; }, 2.0));
  EXPECT_EQ(LevelTransition::Instance(), first) << "the scene's own copy gave way";
  eng::Animator* a = first->anim.Get();
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(Cover()->activeSelf());
  // The probe's Start called ShowScene: the cover opens and goes.
  EXPECT_FALSE(a->GetBool("bClose"));
  EXPECT_TRUE(RunUntil([&] { return !Cover()->activeSelf(); }, 1.0));
  Frames(2);
  EXPECT_EQ(engine_.FindObjectsOfType<LevelTransition>(true).size(), 1u);
  EXPECT_FALSE(LevelTransition::IsBusy());
}

// The first arrival at the home screen (a direct load from the splash
// screen) shows no cover; a later arrival through the transition is shown
// covered first and opened by the scene.
TEST_F(TransitionTest, FirstHomeArrivalIsNotCovered) {
  MenuManager::bFirstLoadMainScene = true;
  Open("HomeScene");
  ASSERT_NE(Cover(), nullptr);
  EXPECT_FALSE(Cover()->activeSelf());
  EXPECT_FALSE(LevelTransition::IsBusy());
  RunFor(2.0);
  EXPECT_FALSE(MenuManager::bFirstLoadMainScene);

  Open("Game");
  RunFor(0.5);
  LevelTransition::Instance()->HideSceneAndLoadNext("HomeScene");
  ASSERT_TRUE(RunUntil([&] { return engine_.activeSceneName() == "HomeScene"; }, 2.0));
  EXPECT_TRUE(Cover()->activeSelf());
  EXPECT_TRUE(RunUntil([&] { return !Cover()->activeSelf(); }, 1.0));
}

TEST_F(TransitionTest, HideAndShowWithoutLoadingKeepsTheScene) {
  Open("Game");
  RunFor(0.5);
  engine_.SetTimeScale(0.0f);  // a paused game does not keep the cover up
  Frames(1);
  LevelTransition* t = LevelTransition::Instance();
  t->HideAndShowSceneWithoutLoading();
  EXPECT_TRUE(Cover()->activeSelf());
  EXPECT_TRUE(Blocking());
  RunFor(1.9);
  EXPECT_TRUE(t->anim->GetBool("bClose"));
  RunFor(0.2);
  EXPECT_FALSE(t->anim->GetBool("bClose")) << "opens again after 2 s";
  EXPECT_TRUE(Blocking());
  EXPECT_TRUE(RunUntil([&] { return !Blocking(); }, 1.1)) << "released 1 real second later";
  EXPECT_TRUE(RunUntil([&] { return !Cover()->activeSelf(); }, 1.0));
  EXPECT_EQ(engine_.activeSceneName(), "Game");
  EXPECT_EQ(loaded_.size(), 1u);
}

// The home confirmation in a scene that pauses the game (time scale 0 while
// the pop-up is open). The transition puts the time scale back to 1 when it
// starts, so the scene changes 1.2 s after "Yes", also in a scene that never
// restores the time scale itself.
TEST_F(TransitionTest, HomeConfirmationUnderTimeScaleZero) {
  for (const char* scene : {"PausingGame", "ForgetfulPausingGame"}) {
    SCOPED_TRACE(scene);
    Open(scene);
    RunFor(0.5);
    EscapeButtonManager::EscapeButonFunctionStack.clear();
    eng::GameObject* cam = Obj("Main Camera");
    cam->SendMessage("ButtonHomeClicked");
    Frames(2);
    EXPECT_EQ(engine_.time().timeScale, 0.0f);
    // The window opens in real time while the game stands still.
    EXPECT_TRUE(RunUntil([&] { return !Blocking(); }, 0.8));
    EXPECT_EQ(EscapeButtonManager::PeekEscapeButonFunction(), "ButtonHomeYesClicked");
    RunFor(1.0);
    const size_t from = loaded_.size();
    const double tYes = Now();
    cam->SendMessage("ButtonHomeYesClicked");
    ASSERT_TRUE(RunUntil([&] { return engine_.activeSceneName() == "HomeScene"; }, 4.0));
    EXPECT_NEAR(loadedAt_[from] - tYes, 1.2, 0.05);
    EXPECT_EQ(engine_.time().timeScale, 1.0f);
  }
}

// "No" closes the window; an empty stack gets "ButtonHomeClicked" back.
TEST_F(TransitionTest, HomeConfirmationNoLeavesOneHomeEntry) {
  Open("Game");
  RunFor(0.5);
  EscapeButtonManager::EscapeButonFunctionStack.clear();
  eng::GameObject* cam = Obj("Main Camera");
  cam->SendMessage("ButtonHomeClicked");
  RunFor(0.6);
  cam->SendMessage("ButtonHomeNoClicked");
  EXPECT_EQ(EscapeButtonManager::EscapeButonFunctionStack, std::vector<std::string>{"ButtonHomeClicked"});
  EXPECT_TRUE(RunUntil([&] { return !Blocking(); }, 0.6));
  EXPECT_FALSE(Obj("Canvas/MenuManager/PopUps/PopUpAreYouSure")->activeSelf());
  EXPECT_EQ(engine_.activeSceneName(), "Game");
}

// Particles of the "UI" layer draw over every canvas, so while the window is
// open they move to the layer under the canvases; "No" puts them back. Other
// layers' emitters are left alone, and one destroyed meanwhile is skipped.
TEST_F(TransitionTest, HomeWindowDrawsOverTheSceneParticles) {
  Open("PausingGame");
  RunFor(0.5);
  auto emitter = [&](const char* name, const char* layer) {
    auto* ps = engine_.CreateObject(name)->AddComponent<eng::ParticleSystem>();
    ps->sortingLayer = layer;
    return ps;
  };
  eng::ParticleSystem* frost = emitter("Frost", "UI");
  eng::ParticleSystem* back = emitter("Back", "Default");
  eng::ParticleSystem* gone = emitter("Gone", "UI");
  eng::GameObject* cam = Obj("Main Camera");
  cam->SendMessage("ButtonHomeClicked");
  EXPECT_LT(eng::SortingLayerIndex(frost->sortingLayer), eng::SortingLayerIndex("UI"));
  EXPECT_EQ(back->sortingLayer, "Default");
  engine_.Destroy(gone->gameObject());
  RunFor(0.8);
  cam->SendMessage("ButtonHomeNoClicked");
  EXPECT_EQ(frost->sortingLayer, "UI");
  EXPECT_EQ(back->sortingLayer, "Default");
}

// The first home visit blocks input for about 1.6 s and loads the rating
// counters; later visits do not block.
TEST_F(TransitionTest, FirstHomeVisitRunsTheStartRoutineOnce) {
  eng::Prefs().SetInt(keys::kAppStartedNumber, 7);
  eng::Prefs().SetInt(keys::kAlreadyRated, 1);
  MenuManager::bFirstLoadMainScene = true;
  eng::LogCapture log;
  Open("HomeScene");
  const double t0 = Now();
  EXPECT_TRUE(Blocking());
  ASSERT_TRUE(RunUntil([&] { return !Blocking(); }, 3.0));
  EXPECT_NEAR(Now() - t0, 1.6, 0.05);
  EXPECT_FALSE(MenuManager::bFirstLoadMainScene);
  EXPECT_EQ(Rate::appStartedNumber, 7);
  EXPECT_EQ(Rate::alreadyRated, 1);
  EXPECT_TRUE(log.Contains("appStartedNumber 7"));

  Open("Game");
  RunFor(0.5);
  LevelTransition::Instance()->HideSceneAndLoadNext("HomeScene");
  ASSERT_TRUE(RunUntil([&] { return engine_.activeSceneName() == "HomeScene"; }, 2.0));
  EXPECT_TRUE(RunUntil([&] { return !Blocking(); }, 0.3)) << "only the scene's own short block";
}

}  // namespace
}  // namespace shelltest

namespace shelltest {
namespace {

// A direct load (the pause dialog's restart) while idle: the new scene's copy
// of the transition brings a cover of the same name; the instance keeps
// driving its own, and the next transition still works.
TEST_F(TransitionTest, DirectLoadKeepsTheInstanceOnItsOwnCover) {
  Open("Game");
  RunFor(0.5);
  LevelTransition* t = LevelTransition::Instance();
  eng::Animator* own = t->anim.Get();
  ASSERT_NE(own, nullptr);
  Open("Game2");
  RunFor(0.5);
  EXPECT_EQ(t->anim.Get(), own);
  EXPECT_FALSE(Cover()->activeSelf()) << "a direct load is not covered";
  t->HideSceneAndLoadNext("Game");
  EXPECT_TRUE(RunUntil([&] { return engine_.activeSceneName() == "Game"; }, 2.0));
  EXPECT_TRUE(RunUntil([&] { return !LevelTransition::IsBusy(); }, 1.0));
}

}  // namespace
}  // namespace shelltest

namespace shelltest {
namespace {

// "No", then home again before the resume is due: the game stays paused
// under the open window.
TEST_F(TransitionTest, QuickSecondHomeTapKeepsTheGamePaused) {
  Open("PausingGame");
  RunFor(0.5);
  eng::GameObject* cam = Obj("Main Camera");
  cam->SendMessage("ButtonHomeClicked");
  RunFor(0.6);
  EXPECT_EQ(engine_.time().timeScale, 0.0f);
  cam->SendMessage("ButtonHomeNoClicked");
  RunFor(0.6);
  ASSERT_FALSE(Blocking());
  cam->SendMessage("ButtonHomeClicked");
  RunFor(1.0);
  EXPECT_TRUE(Obj("Canvas/MenuManager/PopUps/PopUpAreYouSure")->activeSelf());
  EXPECT_EQ(engine_.time().timeScale, 0.0f);
  cam->SendMessage("ButtonHomeNoClicked");
  RunFor(1.1);
  EXPECT_EQ(engine_.time().timeScale, 1.0f);
}

}  // namespace
}  // namespace shelltest
