// Golden images: small scenes from scene-file text rendered headless and
// compared with checked-in PNGs in tests/render/golden/ within a tolerance.
// SLUSH_UPDATE_GOLDEN=1 rewrites the pictures (look at them before committing).
// On a mismatch the rendered picture is written next to the build as
// golden-actual-NAME.png.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/content/scene_loader.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/png.h"
#include "engine/render/renderer.h"

namespace eng {
namespace {

// Each test loads one shared scene at its own output size, takes a picture and hands it to the
// golden check. Load has to run first, because the renderer does not exist until then. It builds
// the objects and runs one frame before any picture is taken. The check either stores the picture
// or reduces it to two numbers, the worst channel error and the share of visibly wrong pixels, and
// both must stay under their limits.
struct Diff {
  int worst = 0;       // largest channel difference, 0..255
  double over = 0.0;   // share of pixels with a channel off by more than 8
};

// Both textures must have the same size and at least one pixel: b is indexed by a's length, and
// the share divides by a's pixel count. The caller compares width and height first.
Diff Compare(const Texture& a, const Texture& b) {
  Diff d;
  std::vector<uint8_t> pa = a.GetPixelBytes(), pb = b.GetPixelBytes();
  size_t bad = 0;
  for (size_t i = 0; i < pa.size(); i += 4) {
    int m = 0;
    // A pixel counts by its worst channel, alpha included, so it is bad at most once. Red 200
    // against 190 with the rest equal gives 10, which is over 8.
    for (int c = 0; c < 4; ++c) m = std::max(m, std::abs(int(pa[i + c]) - int(pb[i + c])));
    d.worst = std::max(d.worst, m);
    if (m > 8) ++bad;
  }
  d.over = static_cast<double>(bad) / (pa.size() / 4);
  return d;
}

void ExpectMatchesGolden(const Texture& shot, const std::string& name) {
  const std::string path = std::string(SLUSH_SOURCE_DIR) + "/tests/render/golden/" + name + ".png";
  // Only the exact value 1 stores the picture; with any other value the comparison still runs.
  if (const char* u = std::getenv("SLUSH_UPDATE_GOLDEN"); u && std::string(u) == "1") {
    ASSERT_TRUE(SavePng(shot, path));
    return;
  }
  TexturePtr golden = LoadPngFile(path);
  ASSERT_TRUE(golden) << "missing golden " << path << " (run with SLUSH_UPDATE_GOLDEN=1)";
  ASSERT_EQ(golden->Width(), shot.Width());
  ASSERT_EQ(golden->Height(), shot.Height());
  Diff d = Compare(shot, *golden);
  // Anti-aliased SVG edges may move by a shade between library versions; a
  // broken renderer moves whole shapes.
  const bool ok = d.over <= 0.005 && d.worst <= 96;
  // At 270x480 there are 129600 pixels, so up to 648 may be off by more than 8, but a single
  // channel off by 97 fails on its own.
  if (!ok) SavePng(shot, std::string(SLUSH_BINARY_DIR) + "/golden-actual-" + name + ".png");
  EXPECT_TRUE(ok) << name << ": " << d.over * 100 << "% of pixels differ, worst by " << d.worst;
}

class GoldenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterRenderComponents();
    engine_ = std::make_unique<Engine>();
  }
  // The engine shuts down while the renderer still exists; the renderer then goes before the
  // engine object.
  void TearDown() override {
    engine_->Shutdown();
    renderer_.reset();
    engine_.reset();
  }
  void Load(const std::string& name, const std::string& json, int w, int h) {
    renderer_ = Renderer::Create({.headless = true, .width = w, .height = h});
    ASSERT_TRUE(renderer_);
    std::vector<std::unique_ptr<GameObject>> roots;
    // Capturing starts before the build, so errors from both the build and the first frame fail
    // the test.
    LogCapture log;
    ASSERT_TRUE(BuildSceneFromText(name + ".json", json, roots)) << log.Text();
    engine_->SetSceneNow(name, std::move(roots));
    // A zero time step keeps the picture independent of timing.
    engine_->Frame(0.0);
    EXPECT_EQ(log.Errors(), 0) << log.Text();
  }
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<Renderer> renderer_;
};

// Vector art at several sizes, orders, tints, flips and a rotation.
constexpr const char* kSprites = R"({ "objects": [
  { "name": "Camera", "position": [0, 0, -10],
    "components": [ { "type": "Camera", "backgroundColor": "#bfe8ffff" } ] },
  { "name": "Big Ball", "position": [-0.8, -1.5],
    "components": [ { "type": "SpriteRenderer", "sprite": "render_demo_ball", "height": 3.5 } ] },
  { "name": "Cup", "position": [0.9, -1.0],
    "components": [ { "type": "SpriteRenderer", "sprite": "render_demo_cup", "height": 4, "sortingOrder": 1 } ] },
  { "name": "Star Behind", "position": [1.2, 2.2], "rotation": 20,
    "components": [ { "type": "SpriteRenderer", "sprite": "render_demo_star", "height": 2.5,
                      "sortingLayer": "Background" } ] },
  { "name": "Small Stars", "position": [-1.5, 2.5], "children": [
    { "name": "A", "position": [0, 0],
      "components": [ { "type": "SpriteRenderer", "sprite": "render_demo_star", "height": 0.6 } ] },
    { "name": "B", "position": [0.5, 0], "scale": [1.5, 1.5],
      "components": [ { "type": "SpriteRenderer", "sprite": "render_demo_star", "height": 0.6,
                        "color": [1, 0.4, 0.4, 1], "flipY": true } ] },
    { "name": "C", "position": [1.2, 0],
      "components": [ { "type": "SpriteRenderer", "sprite": "render_demo_star", "height": 0.6,
                        "color": [1, 1, 1, 0.5] } ] } ] },
  { "name": "Ball Front", "position": [0, -3.6],
    "components": [ { "type": "SpriteRenderer", "sprite": "render_demo_ball", "height": 1.2,
                      "sortingLayer": "Foreground", "flipX": true } ] }
] })";

// 270x480 is exactly 9:16, so the view fills the output without bars.
TEST_F(GoldenTest, VectorSpritesAtSeveralSizesAndOrders) {
  Load("golden_sprites", kSprites, 270, 480);
  TexturePtr shot = renderer_->Screenshot();
  ASSERT_TRUE(shot);
  ExpectMatchesGolden(*shot, "sprites_270x480");
}

// At 300 high the 9:16 view is about 169 pixels wide, leaving a bar of roughly 95 on each side.
TEST_F(GoldenTest, LetterboxedSquareWindow) {
  Load("golden_sprites", kSprites, 360, 300);
  TexturePtr shot = renderer_->Screenshot();
  ASSERT_TRUE(shot);
  ExpectMatchesGolden(*shot, "sprites_letterbox_360x300");
}

TEST_F(GoldenTest, CaptureCameraPicture) {
  Load("golden_sprites", kSprites, 270, 480);
  GameObject* capObj = engine_->CreateObject("Capture Camera");
  capObj->transform().SetLocalPosition({-0.8f, -1.5f, -10});
  Camera* cap = capObj->AddComponent<Camera>();
  cap->isMain = false;
  // Half the view height: 4 world units over 96 pixels is 24 pixels per unit, so the 3.5-unit Big
  // Ball is 84 pixels high.
  cap->orthographicSize = 2;
  cap->backgroundColor = {1, 1, 1, 1};
  // Leaves out the Foreground ball and the Background star, which the main camera's pictures
  // include.
  cap->cullingLayers = {"Default"};
  TexturePtr picture = renderer_->Capture(cap, 96, 96);
  ASSERT_TRUE(picture);
  ExpectMatchesGolden(*picture, "capture_96x96");
}

}  // namespace
}  // namespace eng
