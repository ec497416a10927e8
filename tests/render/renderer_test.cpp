// Renderer: draw order, pivots, flips, conversions, capture cameras, uploads.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "engine/content/scene_loader.h"
#include "engine/core/log.h"
#include "engine/render/png.h"
#include "engine/render/svg.h"
#include "tests/render/render_fixture.h"

namespace eng {
namespace {

using testing::Near;
using testing::SolidSprite;

constexpr Color kRed{1, 0, 0, 1}, kBlue{0, 0, 1, 1}, kBlack{0, 0, 0, 1};
constexpr Color kMagenta{1, 0, 1, 1};  // missing art

class RendererTest : public testing::RenderFixture {};

TEST_F(RendererTest, DrawOrderFollowsLayerThenOrderThenSceneOrder) {
  struct Case {
    const char* what;
    const char* layerA;
    int orderA;
    const char* layerB;
    int orderB;
    bool bFirstSibling;  // move B before A in the scene
    Color top;
  } cases[] = {
      {"scene order: later sibling on top", "Default", 0, "Default", 0, false, kBlue},
      {"moved to first sibling goes under", "Default", 0, "Default", 0, true, kRed},
      {"order in layer beats scene order", "Default", 1, "Default", 0, false, kRed},
      {"negative order goes under", "Default", 0, "Default", -1, false, kRed},
      {"layer beats order", "Foreground", -5, "Default", 5, false, kRed},
      {"background layer under default", "Default", 0, "Background", 9, false, kRed},
  };
  for (const Case& c : cases) {
    SpriteRenderer* a = AddSprite("A", SolidSprite(kRed, 100, 100), {0, 0, 0});
    SpriteRenderer* b = AddSprite("B", SolidSprite(kBlue, 100, 100), {0, 0, 0});
    a->sortingLayer = c.layerA;
    a->sortingOrder = c.orderA;
    b->sortingLayer = c.layerB;
    b->sortingOrder = c.orderB;
    if (c.bFirstSibling) b->transform().SetAsFirstSibling();
    TexturePtr shot = renderer_->Screenshot();
    ASSERT_TRUE(shot);
    EXPECT_TRUE(Near(At(*shot, *camera_, {0, 0}), c.top)) << c.what;
    engine_->Destroy(a->gameObject());
    engine_->Destroy(b->gameObject());
    engine_->Frame(0.0);
  }
}

TEST_F(RendererTest, ReorderedSortingLayersTakeEffectOnTheNextRender) {
  const std::vector<std::string> old = SortingLayers();
  SpriteRenderer* a = AddSprite("A", SolidSprite(kRed, 100, 100), {0, 0, 0});
  SpriteRenderer* b = AddSprite("B", SolidSprite(kBlue, 100, 100), {0, 0, 0});
  a->sortingLayer = "Foreground";
  b->sortingLayer = "Default";
  EXPECT_TRUE(Near(At(*renderer_->Screenshot(), *camera_, {0, 0}), kRed));
  SetSortingLayers({"Foreground", "Default"});
  EXPECT_TRUE(Near(At(*renderer_->Screenshot(), *camera_, {0, 0}), kBlue));
  SetSortingLayers(old);
  EXPECT_TRUE(Near(At(*renderer_->Screenshot(), *camera_, {0, 0}), kRed));
}

TEST_F(RendererTest, ChildrenDrawAfterTheirParentAndInheritItsTransform) {
  SpriteRenderer* parent = AddSprite("Parent", SolidSprite(kRed, 100, 100), {1, 1, 0});
  parent->transform().SetLocalScale({2, 2, 1});
  AddSprite("Child", SolidSprite(kBlue, 25, 25), {0.25f, 0, 0}, &parent->transform());
  TexturePtr shot = renderer_->Screenshot();
  // Child centre at parent + 2 * 0.25 = (1.5, 1); half a unit wide after scale.
  EXPECT_TRUE(Near(At(*shot, *camera_, {1.5f, 1.0f}), kBlue));
  EXPECT_TRUE(Near(At(*shot, *camera_, {1.95f, 1.0f}), kRed));   // parent outside the child
  EXPECT_TRUE(Near(At(*shot, *camera_, {2.05f, 1.0f}), kBlack));  // beyond the parent
}

TEST_F(RendererTest, PivotSitsOnTheObjectPosition) {
  // A one-unit square at (1, -1) with each pivot: the quadrant it covers
  // around the position follows the pivot.
  struct Case {
    Vec2 pivot;
    Vec2 covered;     // offset from the position that must be red
    Vec2 uncovered;   // offset that must stay background
  } cases[] = {
      {{0.5f, 0.5f}, {-0.4f, -0.4f}, {0.6f, 0}},
      {{0, 0}, {0.4f, 0.4f}, {-0.1f, -0.1f}},
      {{1, 1}, {-0.4f, -0.4f}, {0.1f, 0.1f}},
      {{0, 1}, {0.4f, -0.4f}, {-0.1f, 0.1f}},
      {{0.5f, 0}, {0.45f, 0.9f}, {0, -0.1f}},
  };
  const Vec2 pos{1, -1};
  for (const Case& c : cases) {
    SpriteRenderer* s = AddSprite("S", SolidSprite(kRed, 64, 64, c.pivot, 64), {pos.x, pos.y, 0});
    TexturePtr shot = renderer_->Screenshot();
    EXPECT_TRUE(Near(At(*shot, *camera_, pos + c.covered), kRed)) << c.pivot.x << "," << c.pivot.y;
    EXPECT_TRUE(Near(At(*shot, *camera_, pos + c.uncovered), kBlack)) << c.pivot.x << "," << c.pivot.y;
    engine_->Destroy(s->gameObject());
    engine_->Frame(0.0);
  }
}

TEST_F(RendererTest, FlipsMirrorThePictureAboutThePivot) {
  // Left half red, right half blue; pivot at the left edge.
  auto t = Texture::Create(2, 1, FilterMode::Point);
  t->SetPixel(0, 0, kRed);
  t->SetPixel(1, 0, kBlue);
  t->Apply();
  SpriteRenderer* s = AddSprite("S", Sprite::Create(t, {}, {0, 0.5f}, 2), {0, 0, 0});
  struct Case {
    bool flipX;
    Vec2 at;
    Color want;
  } cases[] = {{false, {0.25f, 0}, kRed}, {false, {0.75f, 0}, kBlue}, {false, {-0.25f, 0}, kBlack},
               {true, {-0.25f, 0}, kRed}, {true, {-0.75f, 0}, kBlue}, {true, {0.25f, 0}, kBlack}};
  for (const Case& c : cases) {
    s->flipX = c.flipX;
    TexturePtr shot = renderer_->Screenshot();
    EXPECT_TRUE(Near(At(*shot, *camera_, c.at), c.want)) << c.flipX << " at " << c.at.x;
  }
}

TEST_F(RendererTest, RotationsAndFlipsKeepEveryQuadrantInPlace) {
  // 2x2 picture: bottom-left red, bottom-right blue, top-left green, top-right
  // white; pivot at its lower-left corner, one world unit square.
  constexpr Color kGreen{0, 1, 0, 1}, kWhite{1, 1, 1, 1};
  auto t = Texture::Create(2, 2, FilterMode::Point);
  t->SetPixel(0, 0, kRed);
  t->SetPixel(1, 0, kBlue);
  t->SetPixel(0, 1, kGreen);
  t->SetPixel(1, 1, kWhite);
  t->Apply();
  SpriteRenderer* s = AddSprite("S", Sprite::Create(t, {}, {0, 0}, 2), {0, 0, 0});
  struct Case {
    float degrees;
    bool flipX, flipY;
    Vec2 red, blue, green;  // where each quadrant's centre lands
  } cases[] = {
      {0, false, false, {0.25f, 0.25f}, {0.75f, 0.25f}, {0.25f, 0.75f}},
      {0, true, false, {-0.25f, 0.25f}, {-0.75f, 0.25f}, {-0.25f, 0.75f}},
      {0, false, true, {0.25f, -0.25f}, {0.75f, -0.25f}, {0.25f, -0.75f}},
      {90, false, false, {-0.25f, 0.25f}, {-0.25f, 0.75f}, {-0.75f, 0.25f}},
      {90, true, false, {-0.25f, -0.25f}, {-0.25f, -0.75f}, {-0.75f, -0.25f}},
      {180, false, true, {-0.25f, 0.25f}, {-0.75f, 0.25f}, {-0.25f, 0.75f}},
      {-90, false, false, {0.25f, -0.25f}, {0.25f, -0.75f}, {0.75f, -0.25f}},
  };
  for (const Case& c : cases) {
    s->transform().SetLocalRotation(c.degrees);
    s->flipX = c.flipX;
    s->flipY = c.flipY;
    TexturePtr shot = renderer_->Screenshot();
    EXPECT_TRUE(Near(At(*shot, *camera_, c.red), kRed)) << c.degrees << " " << c.flipX << c.flipY;
    EXPECT_TRUE(Near(At(*shot, *camera_, c.blue), kBlue)) << c.degrees << " " << c.flipX << c.flipY;
    EXPECT_TRUE(Near(At(*shot, *camera_, c.green), kGreen)) << c.degrees << " " << c.flipX << c.flipY;
  }
}

TEST_F(RendererTest, TintAndAlphaMultiplyTheTexture) {
  SpriteRenderer* s = AddSprite("S", SolidSprite({1, 1, 1, 1}, 50, 50), {0, 0, 0});
  camera_->backgroundColor = {0, 0, 1, 1};
  struct Case {
    Color tint;
    Color want;
  } cases[] = {{{1, 0, 0, 1}, {1, 0, 0, 1}}, {{1, 1, 1, 0.5f}, {0.5f, 0.5f, 1, 1}}, {{0, 1, 0, 0}, {0, 0, 1, 1}}};
  for (const Case& c : cases) {
    s->color = c.tint;
    TexturePtr shot = renderer_->Screenshot();
    EXPECT_TRUE(Near(At(*shot, *camera_, {0, 0}), c.want, 0.03f)) << c.tint.r << " " << c.tint.a;
  }
}

TEST_F(RendererTest, ScreenAndWorldConvertAtThreeWindowSizes) {
  struct Case {
    int w, h;
    Rect view;  // the letterboxed view, bottom-left origin
  } cases[] = {{540, 960, {0, 0, 540, 960}}, {1080, 1080, {236, 0, 608, 1080}}, {800, 2000, {0, 289, 800, 1422}}};
  for (const Case& c : cases) {
    renderer_->Resize(c.w, c.h);
    ASSERT_EQ(renderer_->Width(), c.w);
    EXPECT_EQ(renderer_->ViewRect(), c.view) << c.w << "x" << c.h;
    const float halfW = 5.0f * 9.0f / 16.0f * (c.view.width / (c.view.height * 9.0f / 16.0f));
    struct P {
      Vec2 screen, world;
    } points[] = {
        {{c.view.x + c.view.width / 2, c.view.y + c.view.height / 2}, {0, 0}},
        {{c.view.x, c.view.y}, {-halfW, -5}},
        {{c.view.xMax(), c.view.yMax()}, {halfW, 5}},
    };
    for (const P& p : points) {
      Vec3 w = camera_->ScreenToWorldPoint({p.screen.x, p.screen.y, 10});
      EXPECT_NEAR(w.x, p.world.x, 1e-3f) << c.w << "x" << c.h;
      EXPECT_NEAR(w.y, p.world.y, 1e-3f) << c.w << "x" << c.h;
      EXPECT_NEAR(w.z, 0.0f, 1e-5f);  // camera at z = -10, depth 10
      Vec3 s = camera_->WorldToScreenPoint({p.world.x, p.world.y, 0});
      EXPECT_NEAR(s.x, p.screen.x, 1e-2f);
      EXPECT_NEAR(s.y, p.screen.y, 1e-2f);
      EXPECT_NEAR(s.z, 10.0f, 1e-5f);
    }
    // The picture agrees with the conversion: a small square at (1, 2)
    // covers the pixel the conversion names, and the bars stay black.
    SpriteRenderer* dot = AddSprite("Dot", SolidSprite(kRed, 20, 20), {1, 2, 0});
    camera_->backgroundColor = {0, 1, 0, 1};
    TexturePtr shot = renderer_->Screenshot();
    ASSERT_EQ(shot->Width(), c.w);
    EXPECT_TRUE(Near(At(*shot, *camera_, {1, 2}), kRed)) << c.w << "x" << c.h;
    EXPECT_TRUE(Near(At(*shot, *camera_, {1.3f, 2}), {0, 1, 0, 1})) << c.w << "x" << c.h;
    if (c.view.x > 0) {
      EXPECT_TRUE(Near(shot->GetPixel(2, c.h / 2), kBlack));
    }
    if (c.view.y > 0) {
      EXPECT_TRUE(Near(shot->GetPixel(c.w / 2, 2), kBlack));
    }
    engine_->Destroy(dot->gameObject());
    engine_->Frame(0.0);
  }
}

TEST_F(RendererTest, CaptureCameraRendersALayerTheMainCameraDoesNotShow) {
  camera_->cullingLayers = {"Default"};
  AddSprite("Seen", SolidSprite(kRed, 100, 100), {0, 0, 0});
  SpriteRenderer* hidden = AddSprite("Hidden", SolidSprite(kBlue, 100, 100), {3, 0, 0});
  hidden->sortingLayer = "Capture";

  GameObject* capObj = engine_->CreateObject("Capture Camera");
  capObj->transform().SetLocalPosition({3, 0, -10});
  Camera* cap = capObj->AddComponent<Camera>();
  cap->isMain = false;
  cap->orthographicSize = 1;
  cap->cullingLayers = {"Capture"};
  cap->backgroundColor = {0, 1, 0, 1};
  EXPECT_EQ(Camera::Main(), camera_);

  TexturePtr shot = renderer_->Screenshot();
  EXPECT_TRUE(Near(At(*shot, *camera_, {0, 0}), kRed));
  EXPECT_TRUE(Near(At(*shot, *camera_, {3.0f - 2.5f, 0}), kBlack));  // the hidden one is not on screen
  // 2 world units high into 64 x 64: the 1-unit blue square fills the middle half.
  for (int round = 0; round < 2; ++round) {  // the target is released each time
    TexturePtr picture = renderer_->Capture(cap, 64, 64);
    ASSERT_TRUE(picture) << round;
    EXPECT_EQ(picture->Width(), 64);
    EXPECT_TRUE(Near(picture->GetPixel(32, 32), kBlue));
    EXPECT_TRUE(Near(picture->GetPixel(20, 44), kBlue));
    EXPECT_TRUE(Near(picture->GetPixel(4, 4), {0, 1, 0, 1}));  // background, red is not in this layer
  }
  // The main output is unaffected by the capture.
  shot = renderer_->Screenshot();
  EXPECT_TRUE(Near(At(*shot, *camera_, {0, 0}), kRed));
}

TEST_F(RendererTest, AppliedRowsAreUploadedAloneAndLandWhereTheyBelong) {
  auto t = Texture::Create(4, 8, FilterMode::Point);
  t->Fill(kBlack);
  t->Apply();
  // 4x8 pixels at 8 px per unit: half a unit wide, one unit high, centred.
  AddSprite("Paint", Sprite::Create(t, {}, {0.5f, 0.5f}, 8), {0, 0, 0});
  camera_->backgroundColor = {0, 1, 0, 1};
  renderer_->Screenshot();  // first draw uploads everything
  EXPECT_EQ(renderer_->LastStats().uploadedRows, 8);
  struct Step {
    int row;  // from the bottom
  } steps[] = {{0}, {5}, {7}};
  for (Step s : steps) {
    std::vector<Color> row(4, kRed);
    t->SetPixels(0, s.row, 4, 1, row);
    t->Apply();
    TexturePtr shot = renderer_->Screenshot();
    EXPECT_EQ(renderer_->LastStats().uploads, 1);
    EXPECT_EQ(renderer_->LastStats().uploadedRows, 1) << s.row;
    // Row r covers world y from -0.5 + r/8 to -0.5 + (r+1)/8.
    EXPECT_TRUE(Near(At(*shot, *camera_, {0, -0.5f + (s.row + 0.5f) / 8}), kRed)) << s.row;
  }
  // Unapplied writes are not uploaded.
  t->SetPixel(0, 3, kBlue);
  renderer_->Screenshot();
  EXPECT_EQ(renderer_->LastStats().uploads, 0);
}

TEST_F(RendererTest, HeadlessFramesDrawNothingUntilAsked) {
  // A still headless run costs no rendering per frame (step 12 only when a
  // screenshot or capture asks).
  renderer_->Install(*engine_);
  AddSprite("S", SolidSprite(kRed, 10, 10), {0, 0, 0});
  for (int i = 0; i < 3; ++i) engine_->Frame(0.016);
  EXPECT_EQ(renderer_->LastStats().items, 0);
  renderer_->Screenshot();
  EXPECT_EQ(renderer_->LastStats().items, 1);
}

TEST_F(RendererTest, FullScreenBackgroundsOverwriteTheClearOnlyWhenOpaqueAndUntinted) {
  // An opaque, untinted picture over the whole view replaces the camera's
  // clear and is copied without blending; any transparent texel (from the
  // start or applied later) or a tint must bring both back.
  static constexpr Color kGreen{0, 1, 0, 1};
  camera_->backgroundColor = kRed;
  // 54x96 texels at 9.6 per unit: 5.625 x 10 units, the whole 540x960 view.
  auto bg = Texture::Create(54, 96, FilterMode::Point);
  bg->Fill(kGreen);
  bg->Apply();
  SpriteRenderer* s = AddSprite("Background", Sprite::Create(bg, {}, {0.5f, 0.5f}, 9.6f), {0, 0, 0});
  const Vec2 corner{-2.8125f + 0.05f, -5.0f + 0.05f}, centre{0.3f, 0.2f};
  const Color half{0.5f, 0.5f, 0, 1};
  struct Case {
    const char* what;
    void (*change)(Texture&, SpriteRenderer&);
    Color atCorner, atCentre;
  } cases[] = {
      {"opaque", [](Texture&, SpriteRenderer&) {}, kGreen, kGreen},
      {"tinted half transparent",
       [](Texture&, SpriteRenderer& sr) { sr.color = {1, 1, 1, 0.5f}; }, half, half},
      {"a texel made transparent after the first upload",
       [](Texture& t, SpriteRenderer& sr) {
         sr.color = Color::White();
         t.SetPixel(0, 0, Color::Clear());
         t.Apply();
       },
       kRed, kGreen},
      {"opaque again: stays blended over the clear", [](Texture& t, SpriteRenderer&) {
         t.SetPixel(0, 0, kGreen);
         t.Apply();
       },
       kGreen, kGreen},
  };
  for (const Case& c : cases) {
    c.change(*bg, *s);
    TexturePtr shot = renderer_->Screenshot();
    ASSERT_TRUE(shot) << c.what;
    EXPECT_TRUE(Near(At(*shot, *camera_, corner), c.atCorner)) << c.what;
    EXPECT_TRUE(Near(At(*shot, *camera_, centre), c.atCentre)) << c.what;
  }
  // A fresh picture with a hole from its first upload lets the clear through.
  auto holed = Texture::Create(54, 96, FilterMode::Point);
  holed->Fill(kGreen);
  holed->SetPixel(0, 0, Color::Clear());
  holed->Apply();
  s->sprite = Sprite::Create(holed, {}, {0.5f, 0.5f}, 9.6f);
  TexturePtr shot = renderer_->Screenshot();
  ASSERT_TRUE(shot);
  EXPECT_TRUE(Near(At(*shot, *camera_, corner), kRed));
  EXPECT_TRUE(Near(At(*shot, *camera_, centre), kGreen));
}

TEST_F(RendererTest, TintsAndFadesOfLargePicturesFollowTheirPixels) {
  // Large whole pictures are modulated through a baked copy: it must give
  // the modulated colours, and follow the picture when its pixels change.
  static constexpr Color kGreen{0, 1, 0, 1};
  camera_->backgroundColor = kBlue;
  auto t = Texture::Create(80, 80, FilterMode::Point);
  t->Fill({1, 1, 1, 0.5f});
  t->SetPixels(0, 0, 40, 80, std::vector<Color>(40 * 80, kRed));
  t->Apply();
  SpriteRenderer* s = AddSprite("S", Sprite::Create(t, {}, {0.5f, 0.5f}, 96), {0, 0, 0});
  struct Case {
    const char* what;
    Color tint;
    Color left, right;  // left half opaque, right half white at alpha 0.5, over blue
    bool repaintLeftGreen = false;
  } cases[] = {
      {"untinted", {1, 1, 1, 1}, kRed, {0.5f, 0.5f, 1, 1}},
      {"green tint", {0, 1, 0, 1}, {0, 0, 0, 1}, {0, 0.5f, 0.5f, 1}},
      {"half faded", {1, 1, 1, 0.5f}, {0.5f, 0, 0.5f, 1}, {0.25f, 0.25f, 1, 1}},
      {"half faded, left repainted green", {1, 1, 1, 0.5f}, {0, 0.5f, 0.5f, 1}, {0.25f, 0.25f, 1, 1}, true},
      {"green tint after the repaint", {0, 1, 0, 1}, kGreen, {0, 0.5f, 0.5f, 1}},
  };
  for (const Case& c : cases) {
    if (c.repaintLeftGreen) {
      t->SetPixels(0, 0, 40, 80, std::vector<Color>(40 * 80, kGreen));
      t->Apply();
    }
    s->color = c.tint;
    TexturePtr shot = renderer_->Screenshot();
    ASSERT_TRUE(shot) << c.what;
    EXPECT_TRUE(Near(At(*shot, *camera_, {-0.2f, 0}), c.left, 0.03f)) << c.what << " (left)";
    EXPECT_TRUE(Near(At(*shot, *camera_, {0.2f, 0}), c.right, 0.03f)) << c.what << " (right)";
  }
}

TEST_F(RendererTest, FullyTransparentQuadsAreSkippedAndFaintOnesStillDrawn) {
  // Alpha 0 draws nothing and costs nothing; the faintest visible alpha
  // (one step of 255) still goes out.
  struct Case {
    float alpha;
    int items;
  } cases[] = {{0.0f, 0}, {0.001f, 0}, {1.0f / 255.0f, 1}, {0.5f, 1}};
  SpriteRenderer* s = AddSprite("S", SolidSprite(kRed, 10, 10), {0, 0, 0});
  for (const Case& c : cases) {
    s->color = {1, 1, 1, c.alpha};
    TexturePtr shot = renderer_->Screenshot();
    ASSERT_TRUE(shot);
    EXPECT_EQ(renderer_->LastStats().items, c.items) << "alpha " << c.alpha;
    const Color at = At(*shot, *camera_, {0, 0});
    EXPECT_EQ(at.r > 0.0f, c.items > 0) << "alpha " << c.alpha;
  }
}

TEST_F(RendererTest, SameTextureSpritesBatchIntoOneCall) {
  SpritePtr shared = SolidSprite(kRed, 10, 10);
  for (int i = 0; i < 50; ++i) AddSprite("S", shared, {-2.0f + i * 0.08f, 0, 0});
  AddSprite("Other", SolidSprite(kBlue, 10, 10), {0, 1, 0});
  AddSprite("S", shared, {0, 2, 0});
  AddSprite("Off Screen", SolidSprite(kBlue, 10, 10), {0, 6, 0});  // culled: no extra batch
  renderer_->Screenshot();
  EXPECT_EQ(renderer_->LastStats().items, 52);
  EXPECT_EQ(renderer_->LastStats().batches, 3);  // order is kept: red run, blue, red
}

// Draw sources (UI canvases) send quads in world units; a triangle goes as a
// quad whose last corner repeats the third.
class QuadSource : public DrawSource {
 public:
  std::vector<DrawItem> items;
  void CollectDraws(const RenderView&, DrawList& out) override {
    for (const DrawItem& it : items) out.Add(it);
  }
};

TEST_F(RendererTest, DrawSourceQuadsAndTrianglesLandWhereTheySay) {
  QuadSource src;
  auto white = Texture::Create(4, 4, FilterMode::Point);
  white->Fill({1, 1, 1, 1});
  white->Apply();
  DrawItem quad;
  quad.layer = SortingLayerIndex("UI");
  quad.texture = white.get();
  quad.color = kBlue;
  quad.corners[0] = {-2, 1};
  quad.corners[1] = {-1, 1};
  quad.corners[2] = {-1, 2};
  quad.corners[3] = {-2, 2};
  DrawItem tri = quad;  // right angle at the first corner: (1,1) (2,1) (1,2)
  tri.color = kRed;
  tri.corners[0] = {1, 1};
  tri.corners[1] = {2, 1};
  tri.corners[2] = {1, 2};
  tri.corners[3] = {1, 2};
  src.items = {quad, tri};
  renderer_->AddDrawSource(&src);
  TexturePtr shot = renderer_->Screenshot();
  renderer_->RemoveDrawSource(&src);
  EXPECT_TRUE(Near(At(*shot, *camera_, {-1.5f, 1.5f}), kBlue));
  for (Vec2 inside : {Vec2{1.2f, 1.2f}, Vec2{1.8f, 1.1f}, Vec2{1.1f, 1.8f}})
    EXPECT_TRUE(Near(At(*shot, *camera_, inside), kRed)) << inside.x << "," << inside.y;
  EXPECT_TRUE(Near(At(*shot, *camera_, {1.8f, 1.8f}), kBlack));  // the other half of the square
}

TEST_F(RendererTest, TexturesOutliveTheRendererAndMoveToANewOne) {
  SpritePtr s = SolidSprite(kRed, 10, 10);
  AddSprite("S", s, {0, 0, 0});
  renderer_->Screenshot();
  ASSERT_NE(s->GetTexture()->Gpu(), nullptr);
  renderer_.reset();  // the SDL copy goes with its renderer
  renderer_ = Renderer::Create({.headless = true, .width = 100, .height = 200});
  TexturePtr shot = renderer_->Screenshot();
  EXPECT_TRUE(Near(At(*shot, *camera_, {0, 0}), kRed));
  renderer_.reset();
  s.reset();  // last holder after the renderer died: no dangling SDL texture
  renderer_ = Renderer::Create({.headless = true, .width = 540, .height = 960});
}

TEST_F(RendererTest, MissingArtNamedByASceneDrawsMagentaAfterOneLine) {
  LogCapture log;
  GameObject* g = engine_->CreateObject("Ghost");
  auto* sr = g->AddComponent<SpriteRenderer>();
  sr->SetSpriteName("no_such_art");
  TexturePtr shot = renderer_->Screenshot();
  renderer_->Screenshot();
  EXPECT_EQ(log.Errors(), 1) << log.Text();
  EXPECT_TRUE(log.Contains("no_such_art.svg"));
  EXPECT_TRUE(Near(At(*shot, *camera_, {0, 0}), kMagenta));
}

TEST_F(RendererTest, PngArtByNameKeepsItsPixelsAndMissingArtIsMagenta) {
  namespace fs = std::filesystem;
  std::string root = (fs::temp_directory_path() / "render_png_assets_XXXXXX").string();
  ASSERT_NE(mkdtemp(root.data()), nullptr);
  fs::create_directories(root + "/sprites");
  auto pic = Texture::Create(96, 48, FilterMode::Point);  // left half red, right half blue
  std::vector<Color> px(96 * 48);
  for (int i = 0; i < 96 * 48; ++i) px[i] = (i % 96) < 48 ? kRed : kBlue;
  pic->SetPixels(px);
  ASSERT_TRUE(SavePng(*pic, root + "/sprites/halves_fixture.png"));
  const std::string oldRoot = AssetsRoot();
  SetAssetsRoot(root);

  EXPECT_EQ(LoadPngTexture("halves_fixture"), LoadPngTexture("halves_fixture.png"));  // one cached texture
  GameObject* g = engine_->CreateObject("Png");
  auto* sr = g->AddComponent<SpriteRenderer>();
  sr->SetSpriteName("halves_fixture.png");
  LogCapture log;
  GameObject* m = engine_->CreateObject("Missing");
  m->transform().SetLocalPosition({0, 3, 0});
  auto* missing = m->AddComponent<SpriteRenderer>();
  missing->SetSpriteName("no_such_picture.png");
  TexturePtr shot = renderer_->Screenshot();
  renderer_->Screenshot();
  SetAssetsRoot(oldRoot);
  fs::remove_all(root);

  // 96 x 48 pixels at 192 per world unit: 0.5 x 0.25 units, centred.
  ASSERT_TRUE(sr->sprite);
  EXPECT_FLOAT_EQ(sr->sprite->WorldSize().x, 0.5f);
  EXPECT_FLOAT_EQ(sr->sprite->WorldSize().y, 0.25f);
  EXPECT_TRUE(Near(At(*shot, *camera_, {-0.2f, 0}), kRed));
  EXPECT_TRUE(Near(At(*shot, *camera_, {0.2f, 0}), kBlue));
  EXPECT_TRUE(Near(At(*shot, *camera_, {0.3f, 0}), kBlack));
  EXPECT_TRUE(Near(At(*shot, *camera_, {0, 3}), kMagenta));
  EXPECT_EQ(log.Errors(), 1) << log.Text();
  EXPECT_TRUE(log.Contains("no_such_picture.png"));
  EXPECT_EQ(LoadPngTexture("no_such_picture"), nullptr);  // a caller by name gets none, no new line
  EXPECT_EQ(log.Errors(), 1);
}

TEST_F(RendererTest, SvgSpritesFollowTheOutputResolution) {
  GameObject* g = engine_->CreateObject("Ball");
  auto* sr = g->AddComponent<SpriteRenderer>();
  sr->SetSpriteName("render_demo_ball");
  sr->height = 2.0f;
  struct Case {
    int w, h, px;  // output, expected raster height
  } cases[] = {{540, 960, 192}, {1080, 1920, 384}, {270, 480, 96}};
  for (const Case& c : cases) {
    renderer_->Resize(c.w, c.h);
    TexturePtr shot = renderer_->Screenshot();
    ASSERT_TRUE(sr->sprite);
    EXPECT_EQ(sr->sprite->GetTexture()->Height(), c.px) << c.w;
    EXPECT_FLOAT_EQ(sr->sprite->WorldSize().y, 2.0f);
    EXPECT_GT(At(*shot, *camera_, {0, 0}).a, 0.9f);
    EXPECT_FALSE(Near(At(*shot, *camera_, {0, 0}), camera_->backgroundColor));
  }
}

}  // namespace
}  // namespace eng
