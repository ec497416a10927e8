// The camera button of the drinking scene: the full drink (cup, slush with
// its toppings, straw) from the capture copy, saved as the next numbered
// picture under the data directory, whatever has been drunk so far.
#include <filesystem>

#include "engine/render/png.h"
#include "game/shell/menu_manager.h"
#include "game/state/game_data.h"
#include "game/scenes/slush/drink_slush_scene.h"
#include "tests/drink/drink_fixture.h"

namespace drinktest {
namespace {

bool IsGreen(eng::Color c) { return c.a > 0.9f && c.g > 0.6f && c.r < 0.3f && c.b < 0.3f; }

// Green pixels of the saved picture in its upper `fraction` of rows.
int GreenAtTheTop(const eng::Texture& t, float fraction) {
  int n = 0;
  for (int y = static_cast<int>(t.Height() * (1.0f - fraction)); y < t.Height(); ++y)
    for (int x = 0; x < t.Width(); ++x) n += IsGreen(t.GetPixel(x, y)) ? 1 : 0;
  return n;
}

TEST_F(DrinkTest, CameraSavesTheFullDrinkAsTheNextNumberedPicture) {
  auto slush = eng::Texture::Create(480, 700);
  slush->Fill({0.1f, 0.8f, 0.2f, 1.0f});
  GameData::FinishedSlushSprite = slush;
  OpenWithRenderer();
  const eng::Vec2 drink = Centre("Canvas/Drink/TouchTarget");
  Press(drink);
  RunFor(2.0);  // 30 % of the slush is gone
  Release(drink);
  const float level = SlushY();
  ASSERT_LT(level, -0.25f * Scene().slushSizeY);

  Tap("Canvas/ButtonCamera");
  const auto first = dir_ / "Quelmora" / "Slush001.png";
  ASSERT_TRUE(std::filesystem::exists(first));
  EXPECT_EQ(MenuManager::activeMenu, "PopUpDialogSavePicture") << "the saved picture is shown";
  EXPECT_FLOAT_EQ(CopySlushY(), level) << "the capture copy is back at the level drunk to";
  EXPECT_FLOAT_EQ(SlushY(), level);

  eng::TexturePtr saved = eng::LoadPngFile(first.string());
  ASSERT_TRUE(saved);
  EXPECT_GT(saved->Height(), saved->Width()) << "trimmed to the drink, not the whole view";
  // The picture runs from the straw's top to the cup's foot; a full slush
  // reaches into its upper third, one drunk 30 % down would not.
  EXPECT_GT(GreenAtTheTop(*saved, 0.36f), 100) << "the full drink";

  RunFor(1.0);
  Tap("Canvas/PopUps/PopUpDialogSavePicture/AnimationHolder/Body/ButtonOK");
  ASSERT_TRUE(RunUntil([] { return MenuManager::activeMenu.empty(); }, 2.0));
  RunFor(1.0);
  Tap("Canvas/ButtonCamera");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "Quelmora" / "Slush002.png")) << "numbered on";
}

}  // namespace
}  // namespace drinktest
