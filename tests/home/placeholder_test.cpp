// The scenes that are not built yet let a play-through pass: their next
// buttons go on through the transition, standing in for what they will do.
#include "tests/home/home_fixture.h"

#include "game/state/game_data.h"

namespace hometest {
namespace {

class PlaceholderTest : public HomeTest {
 protected:
  // Starts in `scene` (as --scene does), sets the play-through up and taps
  // the next button once the scene is ready.
  void NextFrom(const std::string& scene, const std::function<void()>& setUp = {}) {
    Start("", scene, false);
    ASSERT_TRUE(RunUntil([&] { return !Blocking() && Active("Canvas/ButtonNext"); }, 5.0)) << scene;
    RunFor(1.0);
    if (setUp) setUp();
    Tap("Canvas/ButtonNext");
  }
  bool Reached(const std::string& scene) {
    return RunUntil([&] { return engine_->activeSceneName() == scene; }, 5.0);
  }
};

TEST_F(PlaceholderTest, NextButtonsCarryAPlayThroughPastTheMissingScenes) {
  NextFrom("CupDecoration");
  EXPECT_TRUE(Reached("SelectFlavor"));

  NextFrom("MakeIce", [] { GameData::selectedFlavor = 3; });
  EXPECT_TRUE(Reached("SelectFlavor"));
  EXPECT_TRUE(GameData::bFillFlavor) << "the ice detour hands back a fresh batch";

  NextFrom("SlushDecoration", [] {
    GameData::selectedFlavor = 5;
    GameData::strawImgIndex = 2;
  });
  EXPECT_TRUE(Reached("HomeScene"));
  EXPECT_EQ(GameData::selectedFlavor, -1) << "the play-through ended";
  EXPECT_EQ(GameData::strawImgIndex, 2);
}

}  // namespace
}  // namespace hometest
