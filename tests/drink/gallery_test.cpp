// The home screen's gallery of saved drinks, on the real home scene: the
// button opens it filled from the pictures directory, newest first, and the
// grid grows past the view so it scrolls. Cells show thumbnails, loaded when
// seen (on a worker thread, or a few a frame on the main thread as the web
// build does); an old picture gets its thumbnail once, a bad one is made
// again, and no picture is ever changed.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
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

// The gallery component sits on this object; the close button, the empty text and the scroll view
// are found under kBody.
constexpr const char* kGallery = "Canvas/MenuManager/PopUps/PopUpGallery";
constexpr const char* kBody = "Canvas/MenuManager/PopUps/PopUpGallery/AnimationHolder/Body";

// Adds a pictures directory inside the test's temporary one. The gallery lists pictures when it
// opens, so a test saves them before OpenGallery or Reopen.
class GalleryTest : public DrinkTest {
 protected:
  // Writes the picture alone, without a thumbnail, so the gallery meets it as an old picture. The
  // single colour lets one pixel tell which picture a cell shows.
  void SaveDrink(const std::string& name, int w, int h, eng::Color c) {
    auto t = eng::Texture::Create(w, h);
    t->Fill(c);
    std::filesystem::create_directories(dir_ / "Quelmora");
    ASSERT_TRUE(eng::SavePng(*t, (dir_ / "Quelmora" / (name + ".png")).string()));
  }
  void TearDown() override {
    // The setting is static and outlives the test, so it goes back to the worker thread here;
    // otherwise a main-thread run would carry over into the next test in the process.
    PictureGallery::SetWorkerThreadForTests(true);
    DrinkTest::TearDown();
  }
  void OpenGallery() {
    Open("HomeScene");
    // The tap has to wait until the home screen stops blocking clicks, or it would not reach the
    // button. The instance is tested for null first because it may not exist yet.
    ASSERT_TRUE(RunUntil([] { return BlockClicks::Instance() && !BlockClicks::Instance()->IsBlocking(); }, 10.0));
    Tap("Canvas/Buttons/ButtonGallery");
    ASSERT_TRUE(RunUntil([] { return MenuManager::activeMenu == "PopUpGallery"; }, 2.0));
    RunFor(1.0);
    WaitForPictures();
  }
  // Frames until the cells near the view show their pictures (the worker
  // takes real time, which frames at a fixed step do not).
  void WaitForPictures() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The limit is in wall time because simulated frames can run far ahead of the worker. The 1 ms
    // sleep gives the worker time between frames; without a worker, the frames themselves do the
    // loading.
    while (!Gallery().Settled() && std::chrono::steady_clock::now() < end) {
      Frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Tells a finished load from a loop that merely ran out of its 20 seconds.
    ASSERT_TRUE(Gallery().Settled());
    Frames(1);
  }
  // Closes the open gallery and opens it again.
  void Reopen() {
    Tap(std::string(kBody) + "/ButtonClose");
    ASSERT_TRUE(RunUntil([] { return MenuManager::activeMenu.empty(); }, 2.0));
    RunFor(1.0);
    Tap("Canvas/Buttons/ButtonGallery");
    ASSERT_TRUE(RunUntil([] { return MenuManager::activeMenu == "PopUpGallery"; }, 2.0));
    RunFor(1.0);
    WaitForPictures();
  }
  PictureGallery& Gallery() { return *Obj(kGallery)->GetComponent<PictureGallery>(); }
  // The texture of a cell's picture, which is the cell's first child; cells are in the order of
  // shown(). Null while the cell holds no picture, as for cells far from the view.
  const eng::TexturePtr& Shown(size_t cell) {
    return Obj(std::string(kBody) + "/ScrollView/Content")->children()[cell]->children().front()->GetComponent<eng::RawImage>()->texture();
  }
  std::string Bytes(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }
  std::filesystem::path Pic(const std::string& name) { return dir_ / "Quelmora" / (name + ".png"); }
  // The thumbnail lies beside its picture and also ends in .png, so only the ".thumb" part tells
  // the two apart.
  std::filesystem::path Thumb(const std::string& name) { return dir_ / "Quelmora" / (name + ".thumb.png"); }
};

// Each loading test runs with the worker thread (desktop, phones) and
// without it (the web build's way).
class GalleryLoadTest : public GalleryTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    GalleryTest::SetUp();
    // Set after the base set-up and before a scene is opened, so the gallery works in the chosen
    // mode from its first load.
    PictureGallery::SetWorkerThreadForTests(GetParam());
  }
};
// The generator replaces the default index in the test name, so a failure reads as
// .../WorkerThread or .../MainThread.
INSTANTIATE_TEST_SUITE_P(Loading, GalleryLoadTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "WorkerThread" : "MainThread"; });

TEST_F(GalleryTest, ShowsTheSavedDrinksNewestFirst) {
  SaveDrink("Slush001", 40, 80, {1, 0, 0, 1});
  SaveDrink("Slush003", 80, 40, {0, 0, 1, 1});
  SaveDrink("Slush002", 40, 40, {0, 1, 0, 1});
  OpenGallery();
  // Newest means the highest number in the name, not the last file written: Slush002 is saved last
  // and still comes second.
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
    // The three saved sizes give ratios of 2, 1 and 0.5 in the order shown, so wide, square and
    // tall pictures are all covered.
    EXPECT_NEAR(rt->sizeDelta.x / rt->sizeDelta.y,
                static_cast<float>(raw->texture()->Width()) / static_cast<float>(raw->texture()->Height()), 1e-3f);
  }
  // Newest top left, the next to its right, then the next row.
  auto pos = [&](size_t i) { return items[i]->GetComponent<eng::RectTransform>()->anchoredPosition; };
  EXPECT_LT(pos(0).x, pos(1).x);
  EXPECT_FLOAT_EQ(pos(0).y, pos(1).y);
  // Anchored y grows upwards, so the third cell, which starts the second row, has the smaller y.
  EXPECT_LT(pos(2).y, pos(0).y);
}

TEST_F(GalleryTest, ManyDrinksScrollAndNoneSaysSo) {
  OpenGallery();
  EXPECT_TRUE(Gallery().shown().empty());
  EXPECT_TRUE(Obj(std::string(kBody) + "/TextEmpty")->activeSelf()) << "an empty gallery says how to fill it";
  Tap(std::string(kBody) + "/ButtonClose");
  ASSERT_TRUE(RunUntil([] { return MenuManager::activeMenu.empty(); }, 2.0));
  RunFor(1.0);

  // Saved while the gallery is closed, so they can appear only if opening it reads the directory
  // again.
  for (int i = 1; i <= 9; ++i) SaveDrink("Slush" + std::string(i < 10 ? "00" : "0") + std::to_string(i), 30, 50, {1, 1, 0, 1});
  Tap("Canvas/Buttons/ButtonGallery");
  ASSERT_TRUE(RunUntil([] { return MenuManager::activeMenu == "PopUpGallery"; }, 2.0));
  RunFor(1.0);
  // The pictures are not waited for here: the list and the size of the grid are checked without
  // them.
  EXPECT_EQ(Gallery().shown().size(), 9u) << "refreshed at each opening";
  EXPECT_EQ(Gallery().shown().front(), "Slush009");
  auto* view = Obj(std::string(kBody) + "/ScrollView")->GetComponent<eng::RectTransform>();
  auto* content = Obj(std::string(kBody) + "/ScrollView/Content")->GetComponent<eng::RectTransform>();
  // With two cells to a row, nine drinks take five rows, the last one half full.
  EXPECT_GT(content->size().y, view->size().y) << "five rows do not fit: the grid scrolls";
  // A normalized position of 1 is the top of the content and 0 the bottom.
  EXPECT_NEAR(Obj(std::string(kBody) + "/ScrollView")->GetComponent<eng::ScrollRect>()->verticalNormalizedPosition(),
              1.0f, 1e-3f)
      << "opens at the newest";
}

TEST_P(GalleryLoadTest, AnOldPictureGetsItsThumbnailOnceAndIsNeverChanged) {
  SaveDrink("Slush001", 900, 1500, {1, 0, 0, 1});  // larger than a thumbnail
  SaveDrink("Slush002", 60, 30, {0, 0, 1, 1});     // smaller: kept as it is
  // Taken before the gallery opens, so any later write to a picture would show as a difference in
  // its bytes.
  const std::string before1 = Bytes(Pic("Slush001")), before2 = Bytes(Pic("Slush002"));
  eng::LogCapture log;
  OpenGallery();
  EXPECT_EQ(log.Errors(), 0) << log.Text();
  ASSERT_TRUE(std::filesystem::exists(Thumb("Slush001")));
  ASSERT_TRUE(std::filesystem::exists(Thumb("Slush002")));
  eng::TexturePtr t1 = eng::LoadPngFile(Thumb("Slush001").string());
  ASSERT_TRUE(t1);
  // The picture's aspect is 900 / 1500 = 0.6, and 404 x 0.6 = 242.4, so 242 x 404 keeps it to the
  // nearest pixel.
  EXPECT_EQ(t1->Width(), 242);
  EXPECT_EQ(t1->Height(), 404);
  EXPECT_EQ(Bytes(Pic("Slush001")), before1) << "the picture is only read";
  EXPECT_EQ(Bytes(Pic("Slush002")), before2);
  // The cells show them: newest first, the aspect of the picture.
  ASSERT_TRUE(Shown(0));
  // Slush002 has the higher number and so takes cell 0; a width of 60 shows that the small picture
  // was not scaled up.
  EXPECT_EQ(Shown(0)->Width(), 60);
  EXPECT_EQ(Shown(0)->GetPixel(0, 0), (eng::Color{0, 0, 1, 1}));
  EXPECT_EQ(Shown(1)->Width(), 242);
  EXPECT_EQ(Shown(1)->GetPixel(100, 200), (eng::Color{1, 0, 0, 1}));

  // Made once: the next opening reads the thumbnail (here swapped for a
  // green one to tell) and makes nothing.
  auto green = eng::Texture::Create(10, 20);
  // The picture itself is red, so a thumbnail made again from it would turn the cell red, while
  // green proves that the stored file was read.
  green->Fill({0, 1, 0, 1});
  ASSERT_TRUE(eng::SavePng(*green, Thumb("Slush001").string()));
  // The second thumbnail is left alone and watched through its write time, which would move if the
  // gallery wrote it again.
  const auto stamp = std::filesystem::last_write_time(Thumb("Slush002"));
  Reopen();
  EXPECT_EQ(Shown(1)->GetPixel(5, 10), (eng::Color{0, 1, 0, 1}));
  EXPECT_EQ(std::filesystem::last_write_time(Thumb("Slush002")), stamp);
  EXPECT_EQ(Bytes(Pic("Slush001")), before1);
}

TEST_P(GalleryLoadTest, CellsLoadWhenSeenInTheSameOrderAsTheListing) {
  // Numbers of every length and padding; each picture its own colour.
  const std::vector<std::string> names = {"Slush1",   "Slush002", "Slush3",   "Slush0004", "Slush005", "Slush6",
                                          "Slush007", "Slush8",   "Slush009", "Slush010",  "Slush11",  "Slush012",
                                          "Slush13",  "Slush014", "Slush015", "Slush0016", "Slush17",  "Slush018",
                                          "Slush19",  "Slush020", "Slush021", "Slush22"};
  // Red alone keeps the colours apart, since 22 x 11 = 242 still fits in a byte; green wraps from
  // 7 on (7 x 37 = 259, giving 3). Building channels from whole bytes lets a pixel read back from
  // the PNG be compared exactly.
  auto colourOf = [](const std::string& name) {
    const long long n = PictureNumber(name, "Slush");
    auto byte = [](long long b) { return eng::ByteToColorChannel(static_cast<uint8_t>(b % 256)); };
    return eng::Color{byte(n * 11), byte(n * 37), byte(128), 1};
  };
  for (const std::string& n : names) SaveDrink(n, 40, 70, colourOf(n));
  OpenGallery();
  const std::vector<std::string> expected = ListSavedPictures("Quelmora", "Slush");
  ASSERT_EQ(Gallery().shown(), expected) << "the same pictures in the same order as the listing";
  const int opened = Gallery().LoadedCells();
  EXPECT_GT(opened, 0);
  EXPECT_LT(opened, static_cast<int>(names.size())) << "only the cells near the view load";

  // Down to the end and back: every cell shows its own picture when seen,
  // and far away ones let theirs go.
  auto* scroll = Obj(std::string(kBody) + "/ScrollView")->GetComponent<eng::ScrollRect>();
  std::vector<bool> seen(expected.size(), false);
  int most = 0;
  for (int step = 0; step <= 20; ++step) {
    // Goes from 1 (top) to 0 (bottom) in steps of 0.05, so step 5 stands at 0.75. The small steps
    // let each cell come near the view at some point.
    scroll->SetVerticalNormalizedPosition(1.0f - static_cast<float>(step) / 20.0f);
    Frames(1);
    WaitForPictures();
    // The highest number of cells loaded at once; staying below the total shows that cells release
    // their pictures while others load.
    most = std::max(most, Gallery().LoadedCells());
    for (size_t i = 0; i < expected.size(); ++i) {
      const eng::TexturePtr& t = Shown(i);
      // A null texture is allowed here, as the cell may be out of view; the check after the loop
      // requires each cell to have shown its picture at least once.
      if (!t) continue;
      SCOPED_TRACE(expected[i]);
      // Fails if a load that finished late put its picture into another cell.
      EXPECT_EQ(t->GetPixel(1, 1), colourOf(expected[i]));
      seen[i] = true;
    }
  }
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_TRUE(seen[i]) << expected[i];
  EXPECT_FALSE(Shown(0)) << "the first cells let their pictures go at the end";
  EXPECT_LT(most, static_cast<int>(names.size()));
}

TEST_P(GalleryLoadTest, ABadThumbnailIsMadeAgainFromThePicture) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> spoil;
  };
  // Each case starts from a good thumbnail, because the case before it ended with the file made
  // again.
  const Case cases[] = {
      {"cut off", [](const std::filesystem::path& p) { std::filesystem::resize_file(p, std::filesystem::file_size(p) / 2); }},
      {"not a PNG", [](const std::filesystem::path& p) { std::ofstream(p, std::ios::binary) << "garbage"; }},
      {"empty", [](const std::filesystem::path& p) { std::ofstream(p, std::ios::binary).flush(); }},
      {"larger than a thumbnail",
       [](const std::filesystem::path& p) {
         // A valid PNG, wrong only in its size. It is green, so it could not pass for the red
         // picture if it were shown.
         auto big = eng::Texture::Create(500, 500);
         big->Fill({0, 1, 0, 1});
         eng::SavePng(*big, p.string());
       }},
  };
  SaveDrink("Slush001", 30, 50, {1, 0, 0, 1});
  OpenGallery();
  ASSERT_TRUE(std::filesystem::exists(Thumb("Slush001")));
  const std::string picture = Bytes(Pic("Slush001"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.spoil(Thumb("Slush001"));
    // Started after the spoiling and before the reopening, so the errors counted belong to this
    // case alone.
    eng::LogCapture log;
    Reopen();
    ASSERT_TRUE(Shown(0));
    EXPECT_EQ(Shown(0)->GetPixel(0, 0), (eng::Color{1, 0, 0, 1})) << "the picture, through a new thumbnail";
    EXPECT_GE(log.Errors(), 1);
    EXPECT_TRUE(log.Contains("Slush001.thumb.png")) << log.Text();
    eng::TexturePtr remade = eng::LoadPngFile(Thumb("Slush001").string());
    ASSERT_TRUE(remade) << "made again";
    EXPECT_EQ(remade->GetPixel(0, 0), (eng::Color{1, 0, 0, 1}));
    EXPECT_EQ(Bytes(Pic("Slush001")), picture);
  }
}

TEST_P(GalleryLoadTest, ACorruptPictureShowsBlankWithItsErrorLineAndStaysAsItIs) {
  SaveDrink("Slush001", 30, 50, {1, 0, 0, 1});
  SaveDrink("Slush002", 30, 50, {0, 0, 1, 1});
  // The closing chunk of a PNG takes 12 bytes, so cutting 20 also removes the 8 bytes before it,
  // while the start of the file still looks like a PNG.
  std::filesystem::resize_file(Pic("Slush002"), std::filesystem::file_size(Pic("Slush002")) - 20);
  const std::string spoilt = Bytes(Pic("Slush002"));
  eng::LogCapture log;
  OpenGallery();
  // Exactly one line: the good picture adds none, and the bad one is reported once rather than on
  // each frame.
  EXPECT_EQ(log.Errors(), 1) << log.Text();
  EXPECT_TRUE(log.Contains("Slush002.png")) << log.Text();
  ASSERT_TRUE(Shown(0));
  // The blank is a real texture of one transparent pixel, not null, which sets a failed picture
  // apart from a cell that has not loaded.
  EXPECT_EQ(Shown(0)->Width(), 1) << "blank, as before";
  EXPECT_EQ(Shown(0)->GetPixel(0, 0), (eng::Color{0, 0, 0, 0}));
  EXPECT_EQ(Shown(1)->GetPixel(0, 0), (eng::Color{1, 0, 0, 1})) << "the others show";
  EXPECT_EQ(Bytes(Pic("Slush002")), spoilt) << "stored data is never lost";
  EXPECT_FALSE(std::filesystem::exists(Thumb("Slush002"))) << "no thumbnail of nothing";
}

}  // namespace
}  // namespace drinktest
