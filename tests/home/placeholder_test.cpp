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

// One row per scene that is still a placeholder; a scene that is built
// takes its row out (its own tests cover where it leads).
struct PlaceholderCase {
  const char* scene;
  const char* next;
  std::function<void()> setUp;
  std::function<void()> check;
};

TEST_F(PlaceholderTest, NextButtonsCarryAPlayThroughPastTheMissingScenes) {
  // A vector: the list ends up empty once every scene is built.
  const std::vector<PlaceholderCase> cases = {
  };
  for (const PlaceholderCase& c : cases) {
    SCOPED_TRACE(c.scene);
    NextFrom(c.scene, c.setUp);
    EXPECT_TRUE(Reached(c.next));
    if (c.check) c.check();
  }
}

}  // namespace
}  // namespace hometest
