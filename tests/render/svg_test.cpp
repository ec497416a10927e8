// SVG rasterisation at several sizes, the cache, and missing/corrupt files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "engine/content/resources.h"
#include "engine/core/log.h"
#include "engine/render/svg.h"

namespace eng {
namespace {

namespace fs = std::filesystem;

// A 200x100 picture: left half red, right half blue, a green bar along the
// top 20 units. SVG y grows downwards, so the bar is in the texture's top
// rows (highest y counted from the bottom).
constexpr const char* kHalves =
    "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100' viewBox='0 0 200 100'>"
    "<rect x='0' y='0' width='100' height='100' fill='#ff0000'/>"
    "<rect x='100' y='0' width='100' height='100' fill='#0000ff'/>"
    "<rect x='0' y='0' width='200' height='20' fill='#00ff00'/></svg>";

class SvgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "render_svg_XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    Write("halves", kHalves);
    Write("viewbox_only", "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 30 60'>"
                          "<rect width='30' height='60' fill='#fff'/></svg>");
    Write("empty", "");
    Write("garbage", "this is not a picture at all");
    Write("cut", "<svg xmlns='http://www.w3.org/2000/svg' width='10' ");
    // Cut short after some of its shapes: it would draw half a picture.
    const std::string halves = kHalves;
    Write("half", halves.substr(0, halves.find("<rect x='100'")));
    Write("half_tag", halves.substr(0, halves.find("fill='#0000ff'")));
    Write("trailing", halves + "\n<!-- made by hand -->\n\n");
    oldDir_ = SpriteDirectory();
    SetSpriteDirectory(dir_);
  }
  void TearDown() override {
    SetSpriteDirectory(oldDir_);
    fs::remove_all(dir_);
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(fs::path(dir_) / (name + ".svg"), std::ios::binary) << text;
  }
  static void ExpectColor(const Texture& t, float u, float v, Color want, const char* what) {
    int x = static_cast<int>(u * t.Width()), y = static_cast<int>(v * t.Height());
    Color c = t.GetPixel(x, y);
    EXPECT_NEAR(c.r, want.r, 0.02f) << what << " at " << x << "," << y << " of " << t.Width() << "x" << t.Height();
    EXPECT_NEAR(c.g, want.g, 0.02f) << what;
    EXPECT_NEAR(c.b, want.b, 0.02f) << what;
    EXPECT_NEAR(c.a, want.a, 0.02f) << what;
  }
  std::string dir_, oldDir_;
};

TEST_F(SvgTest, RasterisesAtEachAskedSizeWithTheSamePicture) {
  struct Case {
    int w, h;        // asked
    int outW, outH;  // got
  } cases[] = {{0, 50, 100, 50}, {0, 400, 800, 400}, {60, 0, 60, 30}, {100, 100, 100, 50}, {0, 0, 200, 100}};
  for (auto c : cases) {
    TexturePtr t = LoadSvgTexture("halves", c.w, c.h);
    ASSERT_TRUE(t) << c.w << "x" << c.h;
    EXPECT_EQ(t->Width(), c.outW);
    EXPECT_EQ(t->Height(), c.outH);
    ExpectColor(*t, 0.25f, 0.4f, {1, 0, 0, 1}, "left half");
    ExpectColor(*t, 0.75f, 0.4f, {0, 0, 1, 1}, "right half");
    ExpectColor(*t, 0.5f, 0.95f, {0, 1, 0, 1}, "top bar");
    ExpectColor(*t, 0.5f, 0.02f, {0, 0, 1, 1}, "bottom row is not the bar");
  }
}

TEST_F(SvgTest, CacheReturnsTheSameTextureForTheSameNameAndSize) {
  ClearSvgCache();
  TexturePtr a = LoadSvgTexture("halves", 0, 50);
  TexturePtr b = LoadSvgTexture("halves", 0, 50);
  TexturePtr c = LoadSvgTexture("halves", 0, 80);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(c->Height(), 80);
  EXPECT_EQ(SvgCacheSize(), 2u);
  c.reset();
  TrimSvgCache();  // only the cache held the 80 px one
  EXPECT_EQ(SvgCacheSize(), 1u);
  EXPECT_EQ(LoadSvgTexture("halves", 0, 50), a);
}

// A scene change keeps the latest rasters only the cache holds, up to a byte
// budget, the most recently asked for first; SvgRasterCached tells without
// rasterising.
TEST_F(SvgTest, TrimKeepsTheLatestUnusedRastersWithinABudget) {
  ClearSvgCache();
  for (int h : {40, 50, 60}) LoadSvgTexture("halves", 0, h);  // 80x40, 100x50, 120x60 (2:1)
  LoadSvgTexture("halves", 0, 40);                             // asked again: now the latest
  EXPECT_FALSE(SvgRasterCached("halves", 0, 70));
  EXPECT_TRUE(SvgRasterCached("halves", 0, 60));
  const uint64_t made = SvgRasters().count;
  TrimSvgCache(80 * 40 * 4 + 120 * 60 * 4);  // room for the 40 px and the 60 px ones
  EXPECT_EQ(SvgCacheSize(), 2u);
  EXPECT_TRUE(SvgRasterCached("halves", 0, 40));
  EXPECT_TRUE(SvgRasterCached("halves", 0, 60));
  EXPECT_FALSE(SvgRasterCached("halves", 0, 50)) << "the least recent one goes first";
  LoadSvgTexture("halves", 0, 60);
  EXPECT_EQ(SvgRasters().count, made) << "a kept raster is not made again";
  TrimSvgCache();
  EXPECT_EQ(SvgCacheSize(), 0u);
}

TEST_F(SvgTest, SpritesKeepTheirWorldSizeAcrossPixelSizes) {
  // The same art rasterised for a small and a large screen: pixels per unit
  // follow the pixel height, the world size stays.
  for (int px : {64, 256}) {
    SpritePtr s = LoadSvgSprite("halves", px, px / 2.0f);
    ASSERT_TRUE(s);
    EXPECT_FLOAT_EQ(s->WorldSize().y, 2.0f) << px;
    EXPECT_FLOAT_EQ(s->WorldSize().x, 4.0f) << px;
    EXPECT_EQ(s->GetTexture()->Height(), px);
    EXPECT_EQ(s->name, "halves");
  }
}

TEST_F(SvgTest, NaturalSizeFromAttributesOrViewBox) {
  Vec2 size;
  ASSERT_TRUE(SvgNaturalSize("halves", size));
  EXPECT_EQ(size, Vec2(200, 100));
  ASSERT_TRUE(SvgNaturalSize("viewbox_only", size));
  EXPECT_EQ(size, Vec2(30, 60));
  LogCapture log;
  EXPECT_FALSE(SvgNaturalSize("nope", size));
  EXPECT_EQ(log.Errors(), 1);
}

TEST_F(SvgTest, MissingOrCorruptFilesLogOnceAndYieldNoneOrAPlaceholder) {
  for (const char* name : {"nope", "empty", "garbage", "cut", "half", "half_tag"}) {
    ClearSvgCache();
    LogCapture log;
    // A caller loading by name gets none.
    EXPECT_EQ(LoadSvgTexture(name, 0, 40), nullptr) << name;
    EXPECT_EQ(LoadSvgSprite(name, 40, 100), nullptr) << name;
    // Art named by a scene: magenta of the asked size.
    TexturePtr p = LoadSvgTextureOrPlaceholder(name, 0, 40);
    ASSERT_TRUE(p) << name;
    EXPECT_EQ(p->Height(), 40);
    EXPECT_EQ(p->GetPixel(p->Width() / 2, 20), (Color{1, 0, 1, 1})) << "magenta";
    SpritePtr s = LoadSvgSpriteOrPlaceholder(name, 40, 100);
    ASSERT_TRUE(s);
    EXPECT_FLOAT_EQ(s->WorldSize().y, 0.4f);
    // One line for the file at that size, naming it; no more for repeats.
    EXPECT_EQ(log.Errors(), 1) << name << ":\n" << log.Text();
    EXPECT_TRUE(log.Contains(std::string(name) + ".svg")) << log.Text();
  }
}

// Whitespace and comments after the closing tag are a complete document.
TEST_F(SvgTest, ACompleteDocumentWithTrailingCommentsDraws) {
  LogCapture log;
  TexturePtr t = LoadSvgTexture("trailing", 200, 100);
  ASSERT_TRUE(t) << log.Text();
  ExpectColor(*t, 0.75f, 0.6f, {0, 0, 1, 1}, "right half");
  EXPECT_EQ(log.Errors(), 0) << log.Text();
}

// Stretched to exactly the asked size whatever the picture's shape: the
// halves and the bar keep their share of each side (a fitted picture would
// leave the 200 x 100 shape and its own size). Files whose root has only a
// viewBox, or other attributes around the size, stretch alike.
TEST_F(SvgTest, StretchedFillsExactlyTheAskedSize) {
  Write("attrs", "<svg xmlns='http://www.w3.org/2000/svg' preserveAspectRatio='xMidYMid meet' stroke-width='3' "
                 "height='100px' viewBox='0 0 200 100' width='200'>"
                 "<rect x='0' y='0' width='100' height='100' fill='#ff0000'/>"
                 "<rect x='100' y='0' width='100' height='100' fill='#0000ff'/>"
                 "<rect x='0' y='0' width='200' height='20' fill='#00ff00'/></svg>");
  Write("halves_no_size", "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 200 100'>"
                          "<rect x='0' y='0' width='100' height='100' fill='#ff0000'/>"
                          "<rect x='100' y='0' width='100' height='100' fill='#0000ff'/>"
                          "<rect x='0' y='0' width='200' height='20' fill='#00ff00'/></svg>");
  struct Case {
    const char* name;
    int w, h;
  } cases[] = {{"halves", 100, 100}, {"halves", 61, 300}, {"halves", 400, 50}, {"halves", 200, 100},
               {"attrs", 90, 160},   {"halves_no_size", 75, 75}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << c.w << "x" << c.h);
    TexturePtr t = LoadSvgTextureStretched(c.name, c.w, c.h);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Width(), c.w);
    EXPECT_EQ(t->Height(), c.h);
    ExpectColor(*t, 0.25f, 0.4f, {1, 0, 0, 1}, "left half");
    ExpectColor(*t, 0.75f, 0.4f, {0, 0, 1, 1}, "right half");
    ExpectColor(*t, 0.5f, 0.9f, {0, 1, 0, 1}, "top bar");
    ExpectColor(*t, 0.75f, 0.7f, {0, 0, 1, 1}, "below the bar");
    // Filled to every edge: no margin a fitted picture would leave.
    for (auto [x, y] : {std::pair{0, 0}, {c.w - 1, 0}, {0, c.h - 1}, {c.w - 1, c.h - 1}, {c.w / 2, 0}, {0, c.h / 2}})
      EXPECT_GT(t->GetPixel(x, y).a, 0.45f) << "pixel " << x << "," << y;
  }
  // Cached apart from the fitted picture of the same asked size.
  TexturePtr fitted = LoadSvgTexture("halves", 100, 100);
  EXPECT_EQ(fitted->Height(), 50);
  EXPECT_EQ(LoadSvgTextureStretched("halves", 100, 100)->Height(), 100);
  EXPECT_EQ(LoadSvgTextureStretched("halves", 100, 100), LoadSvgTextureStretched("halves", 100, 100));
  EXPECT_EQ(LoadSvgTextureStretched("halves", 0, 100), nullptr);
  // Bad files: none, one line each.
  for (const char* name : {"nope", "garbage", "cut"}) {
    ClearSvgCache();
    LogCapture log;
    EXPECT_EQ(LoadSvgTextureStretched(name, 40, 40), nullptr) << name;
    EXPECT_EQ(LoadSvgTextureStretched(name, 40, 40), nullptr) << name;
    EXPECT_EQ(log.Errors(), 1) << name << ":\n" << log.Text();
  }
}

// Rasters made ahead (on the workers, or taken back by the main thread) are
// the synchronous ones byte for byte, and a bad file still gives its one
// error line, on the main thread, when the raster is collected.
TEST_F(SvgTest, QueuedRastersAreTheSynchronousOnes) {
  struct Case {
    const char* name;
    int w, h;
    bool stretched;
    bool ok;
  } cases[] = {{"halves", 0, 50, false, true},   {"halves", 300, 120, false, true}, {"halves", 90, 90, true, true},
               {"viewbox_only", 0, 200, false, true}, {"trailing", 200, 100, false, true}, {"garbage", 0, 40, false, false},
               {"half", 0, 40, false, false},    {"nope", 40, 40, true, false}};
  auto load = [](const Case& c) {
    return c.stretched ? LoadSvgTextureStretched(c.name, c.w, c.h) : LoadSvgTexture(c.name, c.w, c.h);
  };
  std::vector<TexturePtr> sync;
  ClearSvgCache();
  for (const Case& c : cases) sync.push_back(load(c));
  ClearSvgCache();
  LogCapture log;
  for (const Case& c : cases) EXPECT_TRUE(QueueSvgRaster(c.name, c.w, c.h, c.stretched)) << c.name;
  // Asked again before it is collected: still not cached (the pass leaves it
  // out), queued once.
  for (const Case& c : cases) EXPECT_TRUE(QueueSvgRaster(c.name, c.w, c.h, c.stretched)) << c.name;
  EXPECT_EQ(log.Errors(), 0) << "nothing is logged off the main thread:\n" << log.Text();
  EXPECT_TRUE(WaitForQueuedSvgRasters());
  EXPECT_FALSE(WaitForQueuedSvgRasters()) << "all collected";
  EXPECT_EQ(log.Errors(), 3) << log.Text();
  const uint64_t made = SvgRasters().count + SvgRasters().ahead;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    TexturePtr t = load(c);
    ASSERT_EQ(t != nullptr, c.ok) << c.name;
    if (!t) continue;
    ASSERT_EQ(t->Width(), sync[i]->Width()) << c.name;
    ASSERT_EQ(t->Height(), sync[i]->Height()) << c.name;
    for (int y = 0; y < t->Height(); ++y)
      ASSERT_EQ(std::memcmp(t->Row(y), sync[i]->Row(y), static_cast<size_t>(t->Width()) * 4), 0) << c.name << " row " << y;
  }
  EXPECT_EQ(SvgRasters().count + SvgRasters().ahead, made) << "collected into the cache: not made again";
  EXPECT_EQ(log.Errors(), 3);
}

// Rasters belong to the scene that asked for them: the next scene's first
// pass keeps what it shares and drops the rest; the scene's own come back
// ahead of it (kept while a transition passes through its own scene), the
// same pictures as before.
TEST_F(SvgTest, RastersAreKeptPerSceneAndMadeAheadForARevisit) {
  ClearSvgCache();
  SvgSceneLoaded("A");
  TexturePtr a40 = LoadSvgTexture("halves", 0, 40);
  LoadSvgTexture("halves", 0, 60);  // shared with B
  SvgDrawingPassEnded();
  std::vector<uint8_t> pixels(a40->Row(0), a40->Row(0) + a40->Width() * 4);
  a40.reset();

  SvgSceneLoaded("B");
  EXPECT_TRUE(SvgRasterCached("halves", 0, 40)) << "A's art stays until B's first pass has asked for what it shares";
  LoadSvgTexture("halves", 0, 60);
  LoadSvgTexture("halves", 0, 50);
  SvgDrawingPassEnded();
  EXPECT_FALSE(SvgRasterCached("halves", 0, 40)) << "went with A";
  EXPECT_TRUE(SvgRasterCached("halves", 0, 60));
  EXPECT_TRUE(SvgRasterCached("halves", 0, 50));

  PrefetchSvgForScene("A");  // the cover closes
  EXPECT_TRUE(SvgRasterCached("halves", 0, 40)) << "on its way";
  // A pass that finds it on its way leaves the picture out once, then has it.
  EXPECT_TRUE(QueueSvgRaster("halves", 0, 40, false));
  EXPECT_TRUE(WaitForQueuedSvgRasters());
  EXPECT_FALSE(QueueSvgRaster("halves", 0, 40, false)) << "collected by the pass that waited for it";
  SvgSceneLoaded("T");  // the transition's own scene
  SvgDrawingPassEnded();
  EXPECT_TRUE(SvgRasterCached("halves", 0, 40));
  EXPECT_FALSE(SvgRasterCached("halves", 0, 50)) << "B's own went while passing through";
  SvgSceneLoaded("A");
  TexturePtr again = LoadSvgTexture("halves", 0, 40);
  SvgDrawingPassEnded();
  ASSERT_TRUE(again);
  EXPECT_EQ(std::memcmp(again->Row(0), pixels.data(), pixels.size()), 0);
  EXPECT_TRUE(SvgRasterCached("halves", 0, 60)) << "A asked for it on its last visit";

  // No scene: nothing is recorded, and the pending trim leaves nothing behind.
  again.reset();
  SvgSceneLoaded("");
  SvgDrawingPassEnded();
  EXPECT_EQ(SvgCacheSize(), 0u);
}

// Art asked for ahead (PrefetchSvg, a capture's dry run) is made off the
// main thread: the later request finds it without a main-thread raster and
// gets the synchronous pixels; it stays through the scene's trims and goes
// with the scene when nobody drew it. A size asked ahead that is never drawn
// changes nothing the drawing gets.
TEST_F(SvgTest, PrefetchedArtIsReadyWithoutAMainThreadRaster) {
  struct Case {
    int w, h;
    bool stretched;
  } cases[] = {{0, 50, false}, {300, 120, false}, {90, 90, true}};
  auto load = [](const Case& c) {
    return c.stretched ? LoadSvgTextureStretched("halves", c.w, c.h) : LoadSvgTexture("halves", c.w, c.h);
  };
  auto same = [](const TexturePtr& a, const TexturePtr& b) {
    if (!a || !b || a->Width() != b->Width() || a->Height() != b->Height()) return false;
    for (int y = 0; y < a->Height(); ++y)
      if (std::memcmp(a->Row(y), b->Row(y), static_cast<size_t>(a->Width()) * 4) != 0) return false;
    return true;
  };
  ClearSvgCache();
  std::vector<TexturePtr> sync;
  for (const Case& c : cases) sync.push_back(load(c));
  ClearSvgCache();

  SvgSceneLoaded("A");
  SvgDrawingPassEnded();
  for (const Case& c : cases) PrefetchSvg("halves", c.w, c.h, c.stretched);
  PrefetchSvg("halves", 0, 77);  // a size nobody draws
  EXPECT_TRUE(SvgRasterCached("halves", 0, 50)) << "on its way";
  // The scene's own trims (a scene passed through on the way back) keep it.
  for (int pass = 0; pass < 3; ++pass) SvgDrawingPassEnded();
  const uint64_t onMain = SvgRasters().count;
  for (size_t i = 0; i < std::size(cases); ++i) {
    TexturePtr t = load(cases[i]);
    EXPECT_TRUE(same(t, sync[i])) << "case " << i;
  }
  EXPECT_EQ(SvgRasters().count, onMain) << "made ahead, not on the main thread when asked for";
  EXPECT_TRUE(same(LoadSvgTexture("halves", 0, 40), [] {
    ClearSvgCache();
    return LoadSvgTexture("halves", 0, 40);
  }())) << "the unused prefetch changes no other size";

  // Not drawn by the time the next scene has had its first pass: gone.
  ClearSvgCache();
  SvgSceneLoaded("A");
  SvgDrawingPassEnded();
  PrefetchSvg("halves", 0, 77);
  EXPECT_TRUE(SvgRasterCached("halves", 0, 77));
  SvgSceneLoaded("B");
  SvgDrawingPassEnded();
  EXPECT_FALSE(SvgRasterCached("halves", 0, 77)) << "went with the scene that asked for it";
  SvgSceneLoaded("");
  SvgDrawingPassEnded();
  ClearSvgCache();
}

// A dry run of a pass (SvgPrefetchOnly): what the pass queued is handed to
// the workers instead of waited for, and the pass run for real finds it made.
TEST_F(SvgTest, ADryRunHandsItsQueuedRastersOverAsPrefetches) {
  ClearSvgCache();
  SvgSceneLoaded("A");
  SvgDrawingPassEnded();
  SetSvgPrefetchOnly(true);
  EXPECT_TRUE(QueueSvgRaster("halves", 0, 64, false));
  EXPECT_TRUE(QueueSvgRaster("halves", 64, 64, true));
  EXPECT_FALSE(WaitForQueuedSvgRasters()) << "a dry run waits for nothing and runs no second pass";
  SetSvgPrefetchOnly(false);
  EXPECT_FALSE(WaitForQueuedSvgRasters()) << "handed over, not left for the next pass to wait for";
  SvgDrawingPassEnded();
  const uint64_t onMain = SvgRasters().count;
  ASSERT_TRUE(LoadSvgTexture("halves", 0, 64));
  ASSERT_TRUE(LoadSvgTextureStretched("halves", 64, 64));
  EXPECT_EQ(SvgRasters().count, onMain);
  SvgSceneLoaded("");
  SvgDrawingPassEnded();
  ClearSvgCache();
}

TEST(SvgAssets, SceneFilesNameTheirBackgroundsAndCameraSize) {
  const SceneArt home = ReadSceneArt("HomeScene");
  ASSERT_EQ(home.sprites.size(), 1u);
  EXPECT_EQ(home.sprites[0].sprite, "home_bg");
  EXPECT_FLOAT_EQ(home.sprites[0].height, 10.0f);
  EXPECT_FLOAT_EQ(home.cameraOrthographicSize, 5.0f);
  EXPECT_TRUE(home.strings.count("home_title"));
  for (const char* bad : {"NoSuchScene", "../scenes/HomeScene", ""}) {
    const SceneArt none = ReadSceneArt(bad);
    EXPECT_TRUE(none.sprites.empty() && none.strings.empty()) << bad;
  }
}

TEST(SvgAssets, DemoSpritesRasteriseAtTwoSizes) {
  for (const char* name : {"render_demo_ball", "render_demo_star", "render_demo_cup"}) {
    LogCapture log;
    TexturePtr small = LoadSvgTexture(name, 0, 48), big = LoadSvgTexture(name, 0, 480);
    ASSERT_TRUE(small && big) << name << ": " << log.Text();
    EXPECT_EQ(small->Height(), 48);
    EXPECT_EQ(big->Height(), 480);
    EXPECT_NEAR(static_cast<float>(big->Width()) / small->Width(), 10.0f, 0.5f);
    // The centre of every demo sprite is opaque paint.
    EXPECT_GT(big->GetPixel(big->Width() / 2, big->Height() / 2).a, 0.9f) << name;
    EXPECT_EQ(log.Errors(), 0);
  }
}

}  // namespace
}  // namespace eng
