// The home screen's gallery of saved drinks, on the real home scene: the
// button opens it filled from the pictures directory, newest first, and the
// grid grows past the view so it scrolls.
#include <filesystem>
#include <string>

#include "engine/core/game_object.h"
#include "engine/render/png.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "game/picture/dialog_save_picture_manager.h"
#include "game/picture/picture_gallery.h"
#include "game/shell/block_clicks.h"
#include "game/shell/menu_manager.h"
#include "tests/drink/drink_fixture.h"

namespace drinktest {
namespace {

constexpr const char* kGallery = "Canvas/MenuManager/PopUps/PopUpGallery";
constexpr const char* kBody = "Canvas/MenuManager/PopUps/PopUpGallery/AnimationHolder/Body";

// Adds pictures to the folder where the camera test finds its saved ones, so the gallery reads
// them as if they had been taken in the game.
class GalleryTest : public DrinkTest {
 protected:
  void SaveDrink(const std::string& name, int w, int h, eng::Color c) {
    auto t = eng::Texture::Create(w, h);
    t->Fill(c);
    std::filesystem::create_directories(dir_ / "Quelmora");
    ASSERT_TRUE(eng::SavePng(*t, (dir_ / "Quelmora" / (name + ".png")).string()));
  }
  void OpenGallery() {
    Open("HomeScene");
    // Taps are blocked while the home scene comes in, so the button is pressed only once the
    // blocker exists and has let go. The instance is checked first because it can still be null in
    // the first frames.
    ASSERT_TRUE(RunUntil([] { return BlockClicks::Instance() && !BlockClicks::Instance()->IsBlocking(); }, 10.0));
    Tap("Canvas/Buttons/ButtonGallery");
    ASSERT_TRUE(RunUntil([] { return MenuManager::activeMenu == "PopUpGallery"; }, 2.0));
    RunFor(1.0);
  }
  PictureGallery& Gallery() { return *Obj(kGallery)->GetComponent<PictureGallery>(); }
};

TEST_F(GalleryTest, ShowsTheSavedDrinksNewestFirst) {
  // The files are written in the order 1, 3, 2, so the expected 3, 2, 1 is neither the order of
  // writing nor its reverse: the number in the name decides. A separate colour for each picture
  // shows that the images follow the names.
  SaveDrink("Slush001", 40, 80, {1, 0, 0, 1});
  SaveDrink("Slush003", 80, 40, {0, 0, 1, 1});
  SaveDrink("Slush002", 40, 40, {0, 1, 0, 1});
  OpenGallery();
  ASSERT_EQ(Gallery().shown(), (std::vector<std::string>{"Slush003", "Slush002", "Slush001"}));
  EXPECT_FALSE(Obj(std::string(kBody) + "/TextEmpty")->activeSelf());

  const auto& items = Obj(std::string(kBody) + "/ScrollView/Content")->children();
  ASSERT_EQ(items.size(), 3u);
  const eng::Color firstColours[] = {{0, 0, 1, 1}, {0, 1, 0, 1}, {1, 0, 0, 1}};
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    auto* raw = items[i]->children().front()->GetComponent<eng::RawImage>();
    ASSERT_NE(raw->texture(), nullptr);
    EXPECT_EQ(raw->texture()->GetPixel(0, 0), firstColours[i]);
    // The picture keeps its aspect inside its cell.
    auto* rt = raw->GetComponent<eng::RectTransform>();
    // The three shapes give ratios of 2, 1 and 0.5, so stretching every picture to one cell shape
    // would fail for at least two of them.
    EXPECT_NEAR(rt->sizeDelta.x / rt->sizeDelta.y,
                static_cast<float>(raw->texture()->Width()) / static_cast<float>(raw->texture()->Height()), 1e-3f);
  }
  // Newest top left, the next to its right, then the next row.
  auto pos = [&](size_t i) { return items[i]->GetComponent<eng::RectTransform>()->anchoredPosition; };
  EXPECT_LT(pos(0).x, pos(1).x);
  EXPECT_FLOAT_EQ(pos(0).y, pos(1).y);
  // Anchored y grows upwards, so a lower row has the smaller value. The third picture starts that
  // row, which makes the grid two columns wide.
  EXPECT_LT(pos(2).y, pos(0).y);
}

TEST_F(GalleryTest, ManyDrinksScrollAndNoneSaysSo) {
  // The gallery opens before the test has saved anything, so the empty text is checked first and
  // the same scene is then used for the refill.
  OpenGallery();
  EXPECT_TRUE(Gallery().shown().empty());
  EXPECT_TRUE(Obj(std::string(kBody) + "/TextEmpty")->activeSelf()) << "an empty gallery says how to fill it";
  Tap(std::string(kBody) + "/ButtonClose");
  ASSERT_TRUE(RunUntil([] { return MenuManager::activeMenu.empty(); }, 2.0));
  RunFor(1.0);

  // These are written while the scene is running, so they can only appear if the next opening
  // reads the directory again. The names run from Slush001 to Slush009; in two columns nine
  // pictures need five rows.
  for (int i = 1; i <= 9; ++i) SaveDrink("Slush" + std::string(i < 10 ? "00" : "0") + std::to_string(i), 30, 50, {1, 1, 0, 1});
  Tap("Canvas/Buttons/ButtonGallery");
  ASSERT_TRUE(RunUntil([] { return MenuManager::activeMenu == "PopUpGallery"; }, 2.0));
  RunFor(1.0);
  EXPECT_EQ(Gallery().shown().size(), 9u) << "refreshed at each opening";
  EXPECT_EQ(Gallery().shown().front(), "Slush009");
  auto* view = Obj(std::string(kBody) + "/ScrollView")->GetComponent<eng::RectTransform>();
  auto* content = Obj(std::string(kBody) + "/ScrollView/Content")->GetComponent<eng::RectTransform>();
  EXPECT_GT(content->size().y, view->size().y) << "five rows do not fit: the grid scrolls";
  // A normalized position of 1 is the top of the content, where the newest picture is.
  EXPECT_NEAR(Obj(std::string(kBody) + "/ScrollView")->GetComponent<eng::ScrollRect>()->verticalNormalizedPosition(),
              1.0f, 1e-3f)
      << "opens at the newest";
}

}  // namespace
}  // namespace drinktest
