// Guards against the soft-locks and leaks a scene change or a pop-up could
// leave behind.
#include <gtest/gtest.h>

#include "engine/anim/animation.h"
#include "engine/audio/audio.h"
#include "game/shell/block_clicks.h"
#include "game/shell/level_transition.h"
#include "game/shell/menu.h"
#include "game/shell/menu_manager.h"
#include "game/shell/sound_manager.h"
#include "tests/shell/shell_fixture.h"

namespace shelltest {
namespace {

class FaultTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    AddScene("Game", GameScene());
    AddScene("Game2", GameScene());
    Open("Game");
    RunFor(0.3);
    ASSERT_FALSE(Blocking());
  }
};

// A window whose open animation never reports (no "MenuOpened" event) must
// not leave the screen blocked; neither must a window hidden mid-animation.
TEST_F(FaultTest, WindowsNeverLeaveInputBlocked) {
  eng::AddAnimController("popup_silent", eng::ParseAnimController("test/popup_silent.controller.json", R"({
    "parameters": [{"name": "tOpen", "type": "trigger"}, {"name": "tClose", "type": "trigger"}],
    "states": [{"name": "Idle"}]})", "popup_silent"));
  struct Case {
    const char* what;
    bool silent;       // the animator raises no events
    bool hideAt0_1;    // the window is deactivated 0.1 s in
    double releasedBy; // real seconds
  };
  const Case cases[] = {
      {"events missing: real-time fallback", true, false, Menu::kOpenFallbackSeconds + 0.05},
      {"hidden while opening", false, true, 0.12},
      {"events missing, at time scale 0", true, false, Menu::kOpenFallbackSeconds + 0.05},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open("Game");
    RunFor(0.3);
    if (i++ == 2) engine_.SetTimeScale(0.0f);
    eng::GameObject* w = Obj("Canvas/MenuManager/PopUps/PopUpRate");
    if (c.silent) w->GetComponent<eng::Animator>()->SetController(eng::LoadAnimController("popup_silent"));
    const double t0 = Now();
    BlockClicks::Instance()->SetBlockAll(true);  // the more-games pattern
    MenuManager::Instance()->ShowPopUpMenu(w);
    if (c.hideAt0_1) {
      RunFor(0.1);
      w->SetActive(false);
    }
    ASSERT_TRUE(RunUntil([&] { return !Blocking(); }, 3.0));
    EXPECT_LE(Now() - t0, c.releasedBy);
    engine_.SetTimeScale(1.0f);
  }
}

// A release that was pending when the transition began (the home button's
// 0.5 s release, a window's end event) must not reopen input before the
// next scene is in.
TEST_F(FaultTest, TransitionBlockOutlivesEarlierReleases) {
  BlockClicks* b = BlockClicks::Instance();
  b->SetBlockAll(true);
  b->SetBlockAllDelay(0.5f, false);
  MenuManager::Instance()->ShowPopUpMenu(Obj("Canvas/MenuManager/PopUps/PopUpRate"));
  LevelTransition::Instance()->HideSceneAndLoadNext("Game2");
  bool reopened = false;
  RunUntil([&] {
    reopened = reopened || (engine_.activeSceneName() == "Game" && !Blocking());
    return engine_.activeSceneName() == "TransitionScene";
  }, 2.0);
  EXPECT_FALSE(reopened);
  ASSERT_TRUE(RunUntil([&] { return engine_.activeSceneName() == "Game2"; }, 0.5));
  EXPECT_TRUE(RunUntil([&] { return !Blocking(); }, 0.5)) << "the new scene's own release works";
}

// A scene that cannot be loaded sends the game home instead of leaving it
// under the cover.
TEST_F(FaultTest, UnknownTargetGoesHome) {
  eng::LogCapture log;
  LevelTransition::Instance()->HideSceneAndLoadNext("NoSuchScene");
  ASSERT_TRUE(RunUntil([&] { return engine_.activeSceneName() == "HomeScene"; }, 2.0));
  EXPECT_TRUE(log.Contains("\"NoSuchScene\""));
  EXPECT_TRUE(RunUntil([&] { return !LevelTransition::IsBusy(); }, 1.0)) << "home opens the cover";
}

// Long sounds on the exit list stop on every change of scene: through the
// transition and on a direct reload.
TEST_F(FaultTest, EveryChangeOfSceneStopsTheExitList) {
  const std::string sm = R"({"name": "SoundManager", "components": [{"type": "SoundManager",
      "FillCup": "SoundManager/FillCup"}], "children": [
      {"name": "FillCup", "components": [{"type": "AudioSource", "clip": "fill_cup", "loop": true}]}]})";
  std::string scene = GameScene();
  scene.insert(scene.find("[") + 1, sm + ",");
  AddScene("WithSound", scene);
  for (bool direct : {true, false}) {
    SCOPED_TRACE(direct ? "direct reload" : "transition");
    Open("WithSound");
    SoundManager* m = SoundManager::Instance();
    ASSERT_NE(m, nullptr);
    m->Play_Sound(m->FillCup);
    m->AddToStopOnExit(m->FillCup);
    ASSERT_TRUE(m->FillCup->isPlaying());
    if (direct) engine_.LoadScene("Game");
    else LevelTransition::Instance()->HideSceneAndLoadNext("Game");
    ASSERT_TRUE(RunUntil([&] { return engine_.activeSceneName() == "Game"; }, 2.0));
    EXPECT_FALSE(m->FillCup->isPlaying());
    EXPECT_TRUE(m->listStopSoundOnExit.empty());
    engine_.Destroy(m->gameObject());
    Frames(1);
  }
}

}  // namespace
}  // namespace shelltest
