// The publisher's pause dialog in every gameplay scene, on the real scene
// files: it opens when the app comes back from the background, stops game
// time and reports state 0 to the bridge (a store-configured channel), shows
// its close button after three real seconds, and closing it (or the back key)
// gives back the time scale it found.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/ui/event_system.h"
#include "game/shell/menu_manager.h"
#include "game/shell/publisher/activity.h"
#include "tests/home/home_fixture.h"

namespace hometest {
namespace {

const char* const kGameplayScenes[] = {"CupDecoration", "SelectFlavor", "MakeIce",  "CutFruit",
                                       "MixSlush",      "SlushDecoration", "DrinkSlush"};
const std::string kPause = "Canvas/PopUpPause";

class PauseDialogTest : public HomeTest {
 protected:
  // The scene as the launch sequence would leave it, set up and waiting.
  void OpenScene(const std::string& scene) {
    Start("xiaomi", scene, false);
    RunFor(1.0);
    ASSERT_TRUE(RunUntil([&] { return !Blocking(); }, 8.0)) << "the scene sets itself up";
  }
  void AwayAndBack() {
    engine_->SetFocus(false);
    Frames(2);
    engine_->SetFocus(true);
    Frames(1);
  }
  int LastState() const { return static_cast<DesktopActivity*>(CurrentActivity())->lastState(); }
};

TEST_F(PauseDialogTest, EveryGameplaySceneIsPausedWhenTheAppComesBack) {
  for (const char* scene : kGameplayScenes) {
    SCOPED_TRACE(scene);
    OpenScene(scene);
    ASSERT_EQ(engine_->activeSceneName(), scene);
    ASSERT_NE(Obj(kPause), nullptr) << "the dialog is in the scene";
    EXPECT_FALSE(Active(kPause));
    EXPECT_EQ(engine_->time().timeScale, 1.0f);

    AwayAndBack();
    ASSERT_TRUE(Active(kPause)) << "opened on the way back";
    EXPECT_EQ(engine_->time().timeScale, 0.0f);
    EXPECT_EQ(LastState(), 0) << "state 0 reported to the store's bridge";
    EXPECT_FALSE(Active(kPause + "/Body/ButtonClose")) << "the close button waits";
    const double game0 = engine_->time().time;
    RunFor(2.8);
    EXPECT_FALSE(Active(kPause + "/Body/ButtonClose"));
    RunFor(0.4);
    EXPECT_TRUE(Active(kPause + "/Body/ButtonClose")) << "after three real seconds, with game time stopped";
    EXPECT_EQ(engine_->time().time, game0) << "no game time passed under the dialog";

    Tap(kPause + "/Body/ButtonClose");
    EXPECT_FALSE(Active(kPause));
    Frames(1);
    EXPECT_EQ(engine_->time().timeScale, 1.0f);

    // Again, closed by the back key this time, with nothing else changed.
    AwayAndBack();
    ASSERT_TRUE(Active(kPause));
    BackKey();
    EXPECT_FALSE(Active(kPause)) << "the back key closes it";
    EXPECT_EQ(engine_->time().timeScale, 1.0f);
    EXPECT_EQ(engine_->activeSceneName(), scene) << "and stays in the scene";
    Quit();
  }
}

// Under the home question of make-ice and fruit cutting game time is already
// stopped: closing the dialog must leave it stopped, not start it again.
TEST_F(PauseDialogTest, ClosingGivesBackTheTimeScaleItFound) {
  for (const char* scene : {"MakeIce", "CutFruit"}) {
    SCOPED_TRACE(scene);
    OpenScene(scene);
    Tap("Canvas/ButtonHome");
    RunFor(0.5);
    ASSERT_FALSE(MenuManager::activeMenu.empty()) << "the home question is open";
    ASSERT_EQ(engine_->time().timeScale, 0.0f);
    AwayAndBack();
    ASSERT_TRUE(Active(kPause));
    BackKey();
    EXPECT_FALSE(Active(kPause));
    EXPECT_EQ(engine_->time().timeScale, 0.0f) << "the question still holds the game";
    EXPECT_FALSE(MenuManager::activeMenu.empty());
    Quit();
  }
}

}  // namespace
}  // namespace hometest
