// The fast batch rasteriser against the reference one, and the renderer's
// masked batches, which it draws and keeps from frame to frame.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/render/renderer.h"
#include "engine/render/sprite.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_render.h"
#include "tests/support/simd_levels.h"
#include "tests/ui/ui_fixture.h"

namespace eng::uitest {
namespace {

// A texture whose every texel differs from its neighbours in colour and
// alpha, so a shift, flip or wrong filter shows.
TexturePtr Pattern(int w, int h, bool opaque) {
  auto t = Texture::Create(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float a = opaque ? 1.0f : 0.25f + 0.75f * static_cast<float>((x * 7 + y * 3) % 11) / 10.0f;
      t->SetPixel(x, y, {static_cast<float>(x) / (w - 1), static_cast<float>(y) / (h - 1),
                         static_cast<float>((x + y) % 5) / 4.0f, a});
    }
  t->Apply();
  return t;
}

// Alpha falling off from the middle, zero at the rim.
TexturePtr SoftMask(int w, int h) {
  auto t = Texture::Create(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float dx = (x + 0.5f) / w - 0.5f, dy = (y + 0.5f) / h - 0.5f;
      t->SetPixel(x, y, {1, 1, 1, std::clamp(1.0f - 2.2f * std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f)});
    }
  t->Apply();
  return t;
}

// A quad as the UI makes it: (0 1 2)(0 2 3), corners from lower-left
// counter-clockwise, uv over the whole texture.
void AddQuad(UiDrawBatch& b, Vec2 origin, Vec2 side, Vec2 up, Color c, bool flipU = false) {
  const Vec2 p[4] = {origin, origin + side, origin + side + up, origin + up};
  const Vec2 uv[4] = {{flipU ? 1.0f : 0.0f, 0}, {flipU ? 0.0f : 1.0f, 0}, {flipU ? 0.0f : 1.0f, 1}, {flipU ? 1.0f : 0.0f, 1}};
  for (int k : {0, 1, 2, 0, 2, 3}) b.vertices.push_back({p[k], uv[k], c});
}

// Screen pixels -> uv of a mask covering the rect (x, y, w, h).
Affine2 MaskOver(float x, float y, float w, float h) {
  Affine2 m;
  m.a = 1.0f / w;
  m.d = 1.0f / h;
  m.tx = -x / w;
  m.ty = -y / h;
  return m;
}

struct Case {
  const char* name;
  UiDrawBatch batch;
  bool opaqueBackground = false;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  auto add = [&](const char* name, auto&& build, bool bg = false) {
    Case c{name, {}, bg};
    build(c.batch);
    cases.push_back(std::move(c));
  };
  add("1:1 copy", [](UiDrawBatch& b) {
    b.texture = Pattern(40, 30, false);
    AddQuad(b, {10, 12}, {40, 0}, {0, 30}, Color::White());
  });
  add("scaled up, fractional corners, tinted", [](UiDrawBatch& b) {
    b.texture = Pattern(13, 9, false);
    AddQuad(b, {7.3f, 5.6f}, {61.4f, 0}, {0, 43.1f}, {0.8f, 0.6f, 1.0f, 0.7f});
  });
  add("scaled down and mirrored", [](UiDrawBatch& b) {
    b.texture = Pattern(120, 90, true);
    AddQuad(b, {20.2f, 9.7f}, {47.5f, 0}, {0, 35.2f}, Color::White(), true);
  });
  add("one soft mask", [](UiDrawBatch& b) {
    b.texture = Pattern(50, 40, true);
    AddQuad(b, {5, 4}, {70, 0}, {0, 52}, Color::White());
    b.masks.push_back({SoftMask(31, 23), MaskOver(12.5f, 8.25f, 60, 44)});
  });
  add("mask smaller than the quad, clipped", [](UiDrawBatch& b) {
    b.texture = Pattern(30, 30, false);
    AddQuad(b, {0, 0}, {96, 0}, {0, 64}, Color::White());
    b.masks.push_back({SoftMask(16, 16), MaskOver(30.4f, 10.1f, 35, 40)});
    b.clipped = true;
    b.clip = {31.5f, 12.25f, 30, 33};
  });
  add("rotated, two nested masks", [](UiDrawBatch& b) {
    b.texture = Pattern(24, 18, false);
    const float r = 0.52f;
    AddQuad(b, {40.3f, 2.2f}, {44 * std::cos(r), 44 * std::sin(r)}, {-33 * std::sin(r), 33 * std::cos(r)}, Color::White());
    b.masks.push_back({SoftMask(40, 40), MaskOver(4, 2, 88, 60)});
    b.masks.push_back({SoftMask(20, 12), MaskOver(14.6f, 9.3f, 60, 48)});
  });
  add("flat colour over an opaque picture", [](UiDrawBatch& b) {
    AddQuad(b, {3.3f, 2.9f}, {55.1f, 0}, {0, 31.7f}, {0.2f, 0.9f, 0.4f, 0.55f});
    b.masks.push_back({SoftMask(33, 21), MaskOver(3, 3, 60, 34)});
  }, true);
  add("translucent picture over an opaque picture", [](UiDrawBatch& b) {
    b.texture = Pattern(17, 11, false);
    AddQuad(b, {11.1f, 6.6f}, {71.7f, 0}, {0, 47.3f}, {1, 1, 1, 0.8f});
  }, true);
  add("lone triangles, and a quad that is not a parallelogram", [](UiDrawBatch& b) {
    b.texture = Pattern(16, 16, true);
    b.vertices.push_back({{4.5f, 3.5f}, {0, 0}, Color::White()});
    b.vertices.push_back({{40.2f, 8.1f}, {1, 0}, Color::White()});
    b.vertices.push_back({{21.7f, 50.3f}, {0.5f, 1}, Color::White()});
    const Vec2 p[4] = {{50.5f, 4.2f}, {90.1f, 10.3f}, {85.6f, 60.2f}, {55.3f, 40.4f}};
    const Vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k : {0, 1, 2, 0, 2, 3}) b.vertices.push_back({p[k], uv[k], Color::White()});
  });
  add("colours that vary over a triangle (drawn by the reference)", [](UiDrawBatch& b) {
    AddQuad(b, {6, 6}, {50, 0}, {0, 40}, Color::White());
    b.vertices[1].color = {1, 0, 0, 0.5f};
    b.masks.push_back({SoftMask(16, 16), MaskOver(6, 6, 50, 40)});
  });
  return cases;
}

// With every kernel table this machine runs (NEON under qemu on arm64).
TEST(BatchRaster, MatchesTheReferenceRasteriser) {
  for (SimdLevel level : testsupport::SimdLevelsHere())
  for (const Case& c : Cases()) {
    const ScopedSimdLevel scoped(level);
    SCOPED_TRACE(std::string(c.name) + ", " + SimdName(level));
    auto fast = Texture::Create(96, 64), ref = Texture::Create(96, 64);
    if (c.opaqueBackground) {
      for (auto* t : {fast.get(), ref.get()})
        for (int y = 0; y < 64; ++y)
          for (int x = 0; x < 96; ++x) t->SetPixel(x, y, {(x % 8) / 7.0f, 0.3f, (y % 6) / 5.0f, 1});
    }
    ui::RasterizeBatch(c.batch, *fast);
    ui::RasterizeDrawList({c.batch}, *ref);
    int worst = 0, painted = 0;
    for (int y = 0; y < 64; ++y) {
      const uint8_t *f = fast->Row(y), *r = ref->Row(y);
      for (int i = 0; i < 96 * 4; ++i) {
        // Colours as they show: weighted by their alpha.
        const int fa = i % 4 == 3 ? 255 : f[i | 3], ra = i % 4 == 3 ? 255 : r[i | 3];
        const int d = (std::abs(f[i] * fa - r[i] * ra) + 127) / 255;
        if (d > worst) {
          worst = d;
          if (d > 2) ADD_FAILURE() << "pixel (" << i / 4 << ", " << y << ") channel " << i % 4 << ": " << int(f[i])
                                   << " against " << int(r[i]);
        }
      }
      for (int x = 0; x < 96; ++x) painted += ref->Row(y)[x * 4 + 3] != (c.opaqueBackground ? 255 : 0) || ref->Row(y)[x * 4] != fast->Row(y)[x * 4];
    }
    EXPECT_LE(worst, 2);
    EXPECT_GT(painted, 50) << "the case must draw something";
  }
}

// A masked picture on screen: drawn, then moved by whole and by fractions of
// a pixel, recoloured, and its mask's art changed; each frame shows what
// the scene holds (the renderer keeps a masked batch's picture between
// frames only while what it was made from is the same).
TEST_F(UiTest, MaskedPictureFollowsEveryChange) {
  RegisterRenderComponents();
  ui::SetScreenSize(200, 200);
  const char* scene = R"({"objects": [
    {"name": "Main Camera", "position": [0, 0, -10], "components": [{"type": "Camera", "backgroundColor": "#000000"}]},
    {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas", "referenceResolution": [200, 200]}],
     "children": [{"name": "Window", "components": [{"type": "RectTransform", "sizeDelta": [80, 80]}, {"type": "Image"},
                                                     {"type": "Mask", "showMaskGraphic": false}],
                   "children": [{"name": "Fill", "components": [{"type": "RectTransform", "sizeDelta": [60, 60]},
                                                                 {"type": "Image", "color": "#FF0000"}]}]}]}]})";
  ASSERT_TRUE(Load(scene));
  // The window's mask: opaque left half, clear right half.
  auto mask = Texture::Create(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) mask->SetPixel(x, y, {1, 1, 1, x < 4 ? 1.0f : 0.0f});
  mask->Apply();
  Get<Image>("Canvas/Window")->SetSprite(Sprite::Create(mask));
  auto renderer = Renderer::Create({.headless = true, .width = 200, .height = 200});
  ASSERT_TRUE(renderer);
  ui::AttachToRenderer(*renderer);
  auto* fill = Get<RectTransform>("Canvas/Window/Fill");
  auto* image = Get<Image>("Canvas/Window/Fill");
  // The mask's opaque half ends between its texels 3 and 4 (of 8); its
  // bilinear edge is a texel wide.
  auto shows = [&](float dx, Color expect, const char* what) {
    SCOPED_TRACE(what);
    fill->anchoredPosition = {dx, 0};
    renderer->RenderFrame();
    TexturePtr shot = renderer->Screenshot();
    ASSERT_TRUE(shot);
    const Rect win = Get<RectTransform>("Canvas/Window")->ScreenRect(), f = fill->ScreenRect();
    const float lo = std::max(f.x, win.x), hiIn = std::min(f.xMax(), win.x + win.width * 3.5f / 8),
                hiOut = std::min(f.xMax(), win.x + win.width * 4.5f / 8);
    const int y = static_cast<int>(win.center().y);
    int seen = 0;
    for (int x = 0; x < 200; ++x) {
      const Color c = shot->GetPixel(x, y);
      if (x >= lo + 1 && x + 1 < hiIn - 1) {
        ++seen;
        EXPECT_NEAR(c.r, expect.r, 0.02f) << "x " << x;
        EXPECT_NEAR(c.g, expect.g, 0.02f) << "x " << x;
      } else if (x + 1 < lo - 1 || x > hiOut + 1) {
        EXPECT_LT(c.r + c.g + c.b, 0.05f) << "x " << x;
      }
    }
    EXPECT_GT(seen, 5);
  };
  shows(0, {1, 0, 0, 1}, "first frame");
  shows(0, {1, 0, 0, 1}, "an unchanged frame");
  shows(-7, {1, 0, 0, 1}, "moved by whole pixels");
  shows(-12.5f, {1, 0, 0, 1}, "moved by a fraction of a pixel");
  image->color = {0, 1, 0, 1};
  shows(-12.5f, {0, 1, 0, 1}, "recoloured");
  // The mask's art now hides the left half and shows the right one.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) mask->SetPixel(x, y, {1, 1, 1, x < 4 ? 0.0f : 1.0f});
  mask->Apply();
  renderer->RenderFrame();
  TexturePtr shot = renderer->Screenshot();
  const Rect win = Get<RectTransform>("Canvas/Window")->ScreenRect(), f = fill->ScreenRect();
  const int y = static_cast<int>(win.center().y);
  EXPECT_LT(shot->GetPixel(static_cast<int>(std::max(f.x, win.x)) + 2, y).g, 0.05f) << "the mask's new art hides the left half";
  EXPECT_GT(shot->GetPixel(static_cast<int>(std::min(f.xMax(), win.xMax())) - 3, y).g, 0.95f) << "and shows the right half";
  ui::DetachFromRenderer();
}


// A stretched picture (simple, and sliced into nine pieces) on screen: the
// first frames draw it scaled, later ones from one picture made at its
// size; both show the same pixels, and the made picture follows a change of
// the texture's texels and of the size.
TEST_F(UiTest, StretchedPictureLooksTheSameOnceKept) {
  RegisterRenderComponents();
  ui::SetScreenSize(200, 200);
  const char* scene = R"({"objects": [
    {"name": "Main Camera", "position": [0, 0, -10], "components": [{"type": "Camera", "backgroundColor": "#000000"}]},
    {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas", "referenceResolution": [200, 200]}],
     "children": [
       {"name": "Simple", "components": [{"type": "RectTransform", "anchoredPosition": [-45, 40], "sizeDelta": [97.3, 71.6]}, {"type": "Image"}]},
       {"name": "Sliced", "components": [{"type": "RectTransform", "anchoredPosition": [40, -45], "sizeDelta": [103.4, 88.2]},
                                          {"type": "Image", "imageType": "sliced", "border": [6, 6, 6, 6]}]}]}]})";
  ASSERT_TRUE(Load(scene));
  TexturePtr art = Pattern(24, 20, false);
  Get<Image>("Canvas/Simple")->SetSprite(Sprite::Create(art));
  Get<Image>("Canvas/Sliced")->SetSprite(Sprite::Create(art));
  auto renderer = Renderer::Create({.headless = true, .width = 200, .height = 200});
  ASSERT_TRUE(renderer);
  ui::AttachToRenderer(*renderer);
  auto frame = [&] {
    renderer->RenderFrame();
    return renderer->Screenshot();
  };
  // Mean and worst channel difference over the pixels either shot covers.
  auto compare = [](const TexturePtr& a, const TexturePtr& b, double& mean, int& covered) {
    double sum = 0;
    covered = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 200; ++x) {
        const uint8_t *p = a->Row(y) + x * 4, *q = b->Row(y) + x * 4;
        if (!(p[0] | p[1] | p[2] | q[0] | q[1] | q[2])) continue;
        ++covered;
        for (int k = 0; k < 3; ++k) sum += std::abs(p[k] - q[k]);
      }
    mean = covered ? sum / (3.0 * covered) : 0;
  };
  TexturePtr direct = frame();
  frame();
  TexturePtr kept = frame();
  double mean = 0;
  int covered = 0;
  compare(direct, kept, mean, covered);
  EXPECT_GT(covered, 5000);
  EXPECT_LT(mean, 6.0) << "the kept picture shows what the scaled draw showed";
  // New texels: the next frame shows them.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 24; ++x) art->SetPixel(x, y, {0, 0.8f, 0, 1});
  art->Apply();
  TexturePtr green = frame();
  const Rect simple = Get<RectTransform>("Canvas/Simple")->ScreenRect();
  const Rect sliced = Get<RectTransform>("Canvas/Sliced")->ScreenRect();
  for (const Rect& r : {simple, sliced}) {
    const Color c = green->GetPixel(static_cast<int>(r.center().x), static_cast<int>(r.center().y));
    EXPECT_NEAR(c.g, 0.8f, 0.02f);
    EXPECT_LT(c.r, 0.02f);
  }
  frame();
  // A new size: drawn at once at that size, then kept again.
  Get<RectTransform>("Canvas/Sliced")->sizeDelta = {60.5f, 120.2f};
  frame();
  frame();
  TexturePtr resized = frame();
  const Rect now = Get<RectTransform>("Canvas/Sliced")->ScreenRect();
  EXPECT_GT(resized->GetPixel(static_cast<int>(now.center().x), static_cast<int>(now.yMax()) - 3).g, 0.75f);
  EXPECT_LT(resized->GetPixel(static_cast<int>(now.xMax()) + 3, static_cast<int>(now.center().y)).g, 0.02f)
      << "nothing of the old size is left";
  ui::DetachFromRenderer();
}


// A masked picture whose window squashes and turns as one piece (an
// animation on its parent): every frame shows what masking the picture at
// that place gives, first from the kept picture under the move, then, once
// it holds still, rasterised there again.
TEST_F(UiTest, MaskedPictureMovingAsOnePiece) {
  RegisterRenderComponents();
  ui::SetScreenSize(200, 200);
  const char* scene = R"({"objects": [
    {"name": "Main Camera", "position": [0, 0, -10], "components": [{"type": "Camera", "backgroundColor": "#000000"}]},
    {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas", "referenceResolution": [200, 200]}],
     "children": [{"name": "Holder", "components": [{"type": "RectTransform", "sizeDelta": [120, 120]}],
       "children": [{"name": "Window", "components": [{"type": "RectTransform", "sizeDelta": [90, 100]}, {"type": "Image"},
                                                     {"type": "Mask", "showMaskGraphic": false}],
                     "children": [{"name": "Fill", "components": [{"type": "RectTransform", "sizeDelta": [80, 110]},
                                                                   {"type": "Image"}]}]}]}]}]})";
  ASSERT_TRUE(Load(scene));
  Get<Image>("Canvas/Holder/Window")->SetSprite(Sprite::Create(SoftMask(30, 34)));
  Get<Image>("Canvas/Holder/Window/Fill")->SetSprite(Sprite::Create(Pattern(20, 28, true)));
  auto renderer = Renderer::Create({.headless = true, .width = 200, .height = 200});
  ASSERT_TRUE(renderer);
  ui::AttachToRenderer(*renderer);
  Transform* holder = &Obj("Canvas/Holder")->transform();
  // The masked batch drawn by the reference rasteriser over black.
  auto reference = [&] {
    std::vector<UiDrawBatch> batches;
    ui::BuildDrawList(batches);
    auto t = Texture::Create(200, 200);
    t->Fill({0, 0, 0, 1});
    ui::RasterizeDrawList(batches, *t);
    return t;
  };
  auto check = [&](const char* what) {
    SCOPED_TRACE(what);
    Frame(1.0 / 60.0);
    renderer->RenderFrame();
    TexturePtr shot = renderer->Screenshot(), want = reference();
    double sum = 0;
    int n = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 200; ++x)
        for (int k = 0; k < 3; ++k) {
          const int d = std::abs(shot->Row(y)[x * 4 + k] - want->Row(y)[x * 4 + k]);
          sum += d;
          n += d > 48;
        }
    EXPECT_LT(sum / (200.0 * 200 * 3), 1.5) << "mean difference";
    EXPECT_LT(n, 200) << "channels far off (a misplaced picture)";
  };
  check("at rest");
  const float scales[][3] = {{0.9f, 1.1f, 8}, {0.8f, 1.2f, 15}, {0.85f, 1.15f, 20}};
  for (const auto& s : scales) {
    holder->SetLocalScale({s[0], s[1], 1});
    holder->SetLocalRotation(s[2]);
    check("moving");
  }
  check("held still");
  check("kept");
  ui::DetachFromRenderer();
}

}  // namespace
}  // namespace eng::uitest
