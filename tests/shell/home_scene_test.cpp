// The shell's pieces on the real home screen file.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "game/scenes/home/home_scene.h"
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

// The play button's halo pulses in size: after the first frame it keeps one
// raster, made at its largest size, however its scale moves (a new raster
// every frame of the pulse was most of the home screen's slow frames).
TEST_F(RealHomeTest, PulsingHaloKeepsOneRasterMadeAtItsLargestSize) {
  engine_.LoadScene("HomeScene");
  Frames(2);
  eng::GameObject* halo = Obj("Canvas/Buttons/PlayHalo");
  ASSERT_TRUE(halo);
  auto* image = halo->GetComponent<eng::Image>();
  auto* rt = halo->GetComponent<eng::RectTransform>();
  ASSERT_TRUE(image && rt);
  ASSERT_TRUE(image->sprite()) << "the halo draws from its own raster after the first frame";
  const eng::TexturePtr raster = image->sprite()->GetTexture();
  ASSERT_TRUE(raster);
  const float restWidth = rt->ScreenRect().width / halo->transform().localScale().x;
  EXPECT_NEAR(raster->Width(), restWidth * 1.3, 1.0) << "home_play_halo grows the halo to 1.3";
  EXPECT_EQ(raster->Width(), raster->Height());
  const float scaleBefore = halo->transform().localScale().x;
  RunFor(0.5);
  EXPECT_NE(halo->transform().localScale().x, scaleBefore) << "the pulse runs";
  ASSERT_TRUE(image->sprite());
  EXPECT_EQ(image->sprite()->GetTexture(), raster) << "the same raster through the pulse";
}

}  // namespace
}  // namespace shelltest
