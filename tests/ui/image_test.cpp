// Image geometry: simple, sliced (corners keep their size), filled
// (horizontal, vertical, radial) and preserve-aspect, measured on the
// triangles handed to the renderer.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "engine/render/svg.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/graphic.h"
#include "tests/ui/ui_fixture.h"

namespace eng::uitest {
namespace {

struct Geometry {
  int quads = 0;
  float area = 0;  // screen pixels
  Rect bounds;
  std::vector<float> xs;  // distinct vertex x, sorted
};

Geometry Measure(const UiDrawBatch& b) {
  Geometry g;
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (size_t i = 0; i + 2 < b.vertices.size(); i += 3) {
    Vec2 a = b.vertices[i].position, c = b.vertices[i + 1].position, d = b.vertices[i + 2].position;
    g.area += std::fabs((c.x - a.x) * (d.y - a.y) - (d.x - a.x) * (c.y - a.y)) * 0.5f;
  }
  for (const UiVertex& v : b.vertices) {
    x0 = std::min(x0, v.position.x); x1 = std::max(x1, v.position.x);
    y0 = std::min(y0, v.position.y); y1 = std::max(y1, v.position.y);
    bool seen = false;
    for (float x : g.xs) seen = seen || std::fabs(x - v.position.x) < 1e-3f;
    if (!seen) g.xs.push_back(v.position.x);
  }
  std::sort(g.xs.begin(), g.xs.end());
  g.quads = static_cast<int>(b.vertices.size() / 6);
  g.bounds = {x0, y0, x1 - x0, y1 - y0};
  return g;
}

TEST_F(UiTest, ImageGeometry) {
  struct Case {
    const char* what;
    const char* fields;
    float expectArea;
    Rect expectBounds;          // screen px; width 0: not checked
    std::vector<float> expectXs;  // empty: not checked
  };
  // A 400 x 200 element at the centre of a 1080 x 1920 screen: x 340..740, y 860..1060.
  const Case cases[] = {
      {"simple", R"("sprite": "ui_button")", 80000, {340, 860, 400, 200}, {340, 740}},
      {"sliced: 9 quads, 50-unit corners at any size", R"("sprite": "ui_button", "imageType": "sliced", "border": [50, 40, 30, 20])",
       80000, {340, 860, 400, 200}, {340, 390, 710, 740}},
      {"filled horizontally to a quarter", R"("sprite": "ui_button", "imageType": "filled", "fillAmount": 0.25)",
       20000, {340, 860, 100, 200}, {}},
      {"filled from the right", R"("sprite": "ui_button", "imageType": "filled", "fillAmount": 0.25, "fillOrigin": 1)",
       20000, {640, 860, 100, 200}, {}},
      {"filled vertically to 60%", R"("sprite": "ui_button", "imageType": "filled", "fillMethod": "vertical", "fillAmount": 0.6)",
       48000, {340, 860, 400, 120}, {}},
      {"radial quarter: from the bottom, clockwise to the left side",
       R"("sprite": "ui_button", "imageType": "filled", "fillMethod": "radial360", "fillAmount": 0.25)",
       20000, {340, 860, 200, 100}, {}},
      {"radial half", R"("sprite": "ui_button", "imageType": "filled", "fillMethod": "radial360", "fillAmount": 0.5)",
       40000, {}, {}},
      {"preserve aspect: 160 x 120 art in a 400 x 200 box", R"("sprite": "ui_button", "preserveAspect": true)",
       266.6667f * 200, {406.6667f, 860, 266.6667f, 200}, {}},
      {"no sprite: a flat colour quad", R"("color": "#FF000080")", 80000, {340, 860, 400, 200}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Load(CanvasScene(UiObject("I", R"("sizeDelta": [400, 200])", std::string(R"({"type": "Image", )") + c.fields + "}"))));
    std::vector<UiDrawBatch> batches;
    ui::BuildDrawList(batches);
    ASSERT_EQ(batches.size(), 1u);
    Geometry g = Measure(batches[0]);
    EXPECT_NEAR(g.area, c.expectArea, c.expectArea * 0.002f);
    if (c.expectBounds.width > 0) {
      EXPECT_NEAR(g.bounds.x, c.expectBounds.x, 0.01f);
      EXPECT_NEAR(g.bounds.y, c.expectBounds.y, 0.01f);
      EXPECT_NEAR(g.bounds.width, c.expectBounds.width, 0.01f);
      EXPECT_NEAR(g.bounds.height, c.expectBounds.height, 0.01f);
    }
    if (!c.expectXs.empty()) {
      ASSERT_EQ(g.xs.size(), c.expectXs.size());
      for (size_t i = 0; i < g.xs.size(); ++i) EXPECT_NEAR(g.xs[i], c.expectXs[i], 0.01f);
    }
  }
  // Sliced at half the window size: corners shrink with the canvas scale.
  ui::SetScreenSize(540, 960);
  ASSERT_TRUE(Load(CanvasScene(UiObject("I", R"("sizeDelta": [400, 200])",
                                        R"({"type": "Image", "sprite": "ui_button", "imageType": "sliced", "border": [50, 40, 30, 20]})"))));
  std::vector<UiDrawBatch> batches;
  ui::BuildDrawList(batches);
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(Measure(batches[0]).quads, 9);
  std::vector<float> want = {170, 195, 355, 370};
  ASSERT_EQ(Measure(batches[0]).xs.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(Measure(batches[0]).xs[i], want[i], 0.01f);
}

}  // namespace
}  // namespace eng::uitest

namespace eng::uitest {
namespace {

TEST_F(UiTest, RawImageUvRectAndMissingTexture) {
  ASSERT_TRUE(Load(CanvasScene(UiObject("R", R"("sizeDelta": [400, 200])",
                                        R"({"type": "RawImage", "texture": "ui_tile", "uvRect": [0.5, 0, 0.5, 1]})"))));
  std::vector<UiDrawBatch> batches;
  ui::BuildDrawList(batches);
  ASSERT_EQ(batches.size(), 1u);
  ASSERT_TRUE(batches[0].texture);
  float u0 = 1, u1 = 0;
  for (auto& v : batches[0].vertices) { u0 = std::min(u0, v.uv.x); u1 = std::max(u1, v.uv.x); }
  EXPECT_FLOAT_EQ(u0, 0.5f);
  EXPECT_FLOAT_EQ(u1, 1.0f);

  LogCapture log;
  ASSERT_TRUE(Load(CanvasScene(UiObject("R", R"("sizeDelta": [400, 200])",
                                        R"({"type": "RawImage", "texture": "sprites/none_such.png"})"))));
  ui::BuildDrawList(batches);
  ASSERT_EQ(batches.size(), 1u);
  ASSERT_TRUE(batches[0].texture) << "a stand-in is drawn";
  EXPECT_EQ(log.Errors(), 1) << log.Text();
}

}  // namespace
}  // namespace eng::uitest

namespace eng::uitest {
namespace {

// A picture whose size changes every frame (a pop-up zooming in) is drawn
// from rasters on a ladder of sizes at most 26 % above it, a handful for the
// whole zoom; once the size holds still for a frame it is rasterised at that
// exact size. Zooming out, the raster it has serves.
TEST_F(UiTest, ZoomingPictureRastersOnALadder) {
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "ui_ladder_XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const std::string oldDir = SpriteDirectory();
  std::ofstream(fs::path(tmpl) / "disc.svg")
      << "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100' viewBox='0 0 100 100'>"
         "<circle cx='50' cy='50' r='48' fill='#ff8800'/></svg>";
  SetSpriteDirectory(tmpl);
  ui::SetScreenSize(540, 960);
  ASSERT_TRUE(Load(CanvasScene(UiObject("Disc", R"("sizeDelta": [40, 40])", R"({"type": "Image", "sprite": "disc"})"))));
  auto* rt = Get<RectTransform>("Canvas/Disc");
  std::vector<UiDrawBatch> batches;
  auto draw = [&](float side) {
    rt->sizeDelta = {side, side};
    ui::BuildDrawList(batches);
    EXPECT_EQ(batches.size(), 1u);
    return batches.empty() ? TexturePtr{} : batches[0].texture;
  };
  const float scale = ui::ScreenSize().y / 1920.0f;  // canvas units -> pixels at this screen
  draw(40);
  std::set<const Texture*> rasters;
  for (int f = 0; f <= 40; ++f) {
    const float side = 40.0f + f * 20.0f;  // 40 .. 840 units
    TexturePtr t = draw(side);
    ASSERT_TRUE(t);
    rasters.insert(t.get());
    const float px = side * scale;
    EXPECT_GE(t->Width(), std::lround(px)) << "frame " << f;
    EXPECT_LE(t->Width(), px * 1.26f + 1.0f) << "frame " << f;
  }
  // 20 to 420 pixels: 3 log2(21) ~ 13 ladder steps, one raster each.
  EXPECT_LE(rasters.size(), 14u);
  // A pause of a few draws (the top of a pop-up's overshoot) is still on
  // the move: no raster for it.
  const TexturePtr paused = draw(840);
  for (int f = 0; f < 4; ++f) EXPECT_EQ(draw(840).get(), paused.get()) << "paused, draw " << f;
  TexturePtr still;
  for (int f = 0; f < 3; ++f) still = draw(840);
  ASSERT_TRUE(still);
  EXPECT_EQ(still->Width(), std::lround(840 * scale)) << "held still: rasterised at its size";
  // Zooming back out to half the size makes no raster: the one it has serves.
  for (int f = 0; f <= 20; ++f) EXPECT_EQ(draw(840.0f - f * 20.0f).get(), still.get()) << "frame " << f;
  // Under a parent zooming in from a tenth of its size, the raster is made
  // ahead at up to four times the size drawn, towards the size it comes to
  // rest at: a few for the whole zoom, the last one that resting size.
  ASSERT_TRUE(Load(CanvasScene(UiObject("Holder", R"("sizeDelta": [400, 400])",
                                        "", UiObject("Disc", R"("sizeDelta": [300, 300])", R"({"type": "Image", "sprite": "disc"})")))));
  Transform* holder = &Obj("Canvas/Holder")->transform();
  rt = Get<RectTransform>("Canvas/Holder/Disc");
  std::set<const Texture*> zoom;
  auto drawn = [&] {
    ui::BuildDrawList(batches);
    EXPECT_EQ(batches.size(), 1u);
    return batches.empty() ? TexturePtr{} : batches[0].texture;
  };
  holder->SetLocalScale({0.1f, 0.1f, 1});
  drawn();
  for (int f = 1; f <= 18; ++f) {
    const float k = 0.1f + 0.05f * f;  // 0.15 .. 1.0
    holder->SetLocalScale({k, k, 1});
    TexturePtr t = drawn();
    ASSERT_TRUE(t);
    zoom.insert(t.get());
    EXPECT_GE(t->Width(), std::lround(300 * scale * k)) << "frame " << f;
  }
  EXPECT_LE(zoom.size(), 4u);
  TexturePtr rest;
  for (int f = 0; f < 7; ++f) rest = drawn();
  ASSERT_TRUE(rest);
  EXPECT_EQ(rest->Width(), std::lround(300 * scale));
  // Overshooting the resting size by 6% and settling back (a pop-up's
  // bounce) makes no raster: the resting one serves.
  for (float k : {1.02f, 1.04f, 1.06f, 1.06f, 1.06f, 1.05f, 1.03f, 1.01f}) {
    holder->SetLocalScale({k, k, 1});
    EXPECT_EQ(drawn().get(), rest.get()) << "scale " << k;
  }
  SetSpriteDirectory(oldDir);
  fs::remove_all(tmpl);
}

// Pictures fading in (a pop-up opening) take turns for their first raster
// within a time budget per drawing pass, drawing nothing until theirs is
// made; pictures seen at full opacity are all made at once (a scene's first
// frame shows everything).
TEST_F(UiTest, FaintPicturesTakeTurnsForTheirFirstRaster) {
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "ui_turns_XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const std::string oldDir = SpriteDirectory();
  {
    // Busy art: many shapes, so each raster takes a while.
    std::ofstream svg(fs::path(tmpl) / "busy.svg");
    svg << "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100' viewBox='0 0 100 100'>";
    for (int i = 0; i < 120; ++i)
      svg << "<circle cx='" << (i * 37) % 100 << "' cy='" << (i * 53) % 100 << "' r='" << 5 + i % 20
          << "' fill='#" << std::hex << (0x102030 + i * 0x050301) % 0xFFFFFF << std::dec << "' fill-opacity='0.5'/>";
    svg << "</svg>";
  }
  SetSpriteDirectory(tmpl);
  ui::SetScreenSize(540, 960);
  constexpr int kPictures = 24;
  for (float alpha : {0.3f, 1.0f}) {
    std::string kids;
    for (int i = 0; i < kPictures; ++i) {
      const int side = 300 + 5 * i;  // a size of its own each: no raster is shared
      if (!kids.empty()) kids += ",";
      kids += UiObject("P" + std::to_string(i), R"("sizeDelta": [)" + std::to_string(side) + ", " + std::to_string(side) + "]",
                       R"({"type": "Image", "sprite": "busy"})");
    }
    const std::string scene = CanvasScene(UiObject("Group", R"("sizeDelta": [1000, 1000])",
                                                   R"({"type": "CanvasGroup", "alpha": )" + std::to_string(alpha) + "}", kids));
    ASSERT_TRUE(Load(scene));
    ClearSvgCache();
    std::vector<UiDrawBatch> batches;
    ui::BuildDrawList(batches);
    if (alpha >= 1.0f) {
      EXPECT_EQ(static_cast<int>(batches.size()), kPictures) << "opaque pictures are all drawn at once";
      continue;
    }
    EXPECT_GE(batches.size(), 1u) << "every pass makes at least one";
    EXPECT_LT(static_cast<int>(batches.size()), kPictures) << "faint pictures wait their turn";
    size_t before = batches.size();
    int passes = 1;
    while (static_cast<int>(batches.size()) < kPictures && passes < 4 * kPictures) {
      ui::BuildDrawList(batches);
      EXPECT_GE(batches.size(), before) << "a picture drawn stays drawn";
      before = batches.size();
      ++passes;
    }
    EXPECT_EQ(static_cast<int>(batches.size()), kPictures) << "all drawn after " << passes << " passes";
    for (const UiDrawBatch& b : batches) EXPECT_TRUE(b.texture) << "no flat stand-in for a picture still waiting";
    // Zooming in from a few pixels (a cover's badge growing from nothing):
    // a sharper raster may wait its turn, but never while the one a picture
    // has would be magnified more than twice (a blot of its mean colour).
    auto* group = &Obj("Canvas/Group")->transform();
    group->SetLocalScale({0.02f, 0.02f, 1});
    for (int p = 0; p < 8; ++p) ui::BuildDrawList(batches);  // tiny rasters, held still
    for (float k : {0.1f, 0.3f, 0.6f, 1.0f}) {
      group->SetLocalScale({k, k, 1});
      ui::BuildDrawList(batches);
      ASSERT_EQ(static_cast<int>(batches.size()), kPictures);
      for (const UiDrawBatch& b : batches) {
        ASSERT_TRUE(b.texture);
        const Rect r = b.source->GetComponent<RectTransform>()->ScreenRect();
        EXPECT_GE(2.0f * static_cast<float>(b.texture->Width()) + 1.0f, r.width) << "scale " << k << ": magnified past twice";
      }
    }
    // A capture's pass (in a grid of its own) is one picture: nothing waits.
    ASSERT_TRUE(Load(scene));
    ClearSvgCache();
    ui::BuildDrawList(batches, nullptr, ui::UiPixelGrid{{-2.8125f, -5.0f}, 96.0f});
    EXPECT_EQ(static_cast<int>(batches.size()), kPictures) << "a capture draws every picture at once";
  }
  ClearSvgCache();
  SetSpriteDirectory(oldDir);
  fs::remove_all(tmpl);
}

}  // namespace
}  // namespace eng::uitest
