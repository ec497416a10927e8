// The shell's pieces on the real home screen file.
#include <gtest/gtest.h>

#include "engine/ui/event_system.h"
#include "game/shell/block_clicks.h"
#include "game/shell/level_transition.h"
#include "game/shell/menu_manager.h"
#include "tests/shell/shell_fixture.h"

namespace shelltest {
namespace {

class RealHomeTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    scenes_.erase("HomeScene");  // the real file
    MenuManager::bFirstLoadMainScene = true;
  }
};

// Input blocked with no release pending would leave the child stuck: after
// each tap on the home screen's buttons the block goes again.
TEST_F(RealHomeTest, HomeScreenNeverStaysBlocked) {
  AddScene("Before", R"({"objects": []})");
  Open("Before");
  engine_.LoadScene("HomeScene");
  Frames(1);
  Tap("Canvas/Buttons/ButtonSound");  // in the frame the scene arrives
  ASSERT_TRUE(RunUntil([&] { return !Blocking(); }, 3.0)) << "the first-visit block ends";
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    Tap("Canvas/Buttons/ButtonSound");
    EXPECT_TRUE(RunUntil([&] { return !Blocking(); }, 1.0));
  }
}

}  // namespace
}  // namespace shelltest
