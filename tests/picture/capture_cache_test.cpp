// The cup capture keeps its render target and the software device's scaled
// and rotated rasters from one capture to the next. These tests pin that a
// capture through those caches has exactly the pixels of an uncached one
// (fresh target, every picture scaled and rotated by the device's ordinary
// copy), that whatever changed between two captures (new paint, a sticker
// moved, turned, resized, flipped, a new picture, another crop size) shows in
// the second, and when the target is kept and released.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/scene_loader.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/render/renderer.h"
#include "engine/render/sprite.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/register.h"
#include "engine/ui/ui_render.h"
#include "game/picture/capture_image.h"
#include "game/state/game_data.h"
#include "tests/picture/capture_fixture.h"

namespace {

using eng::Color;
using eng::TexturePtr;

// A w x h picture whose every texel differs from its neighbours in colour
// and alpha (so a texel off in sampling shows), with a fully transparent
// border ring and an opaque core.
TexturePtr Picture(int w, int h, int seed, bool opaque = false) {
  TexturePtr t = eng::Texture::Create(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool rim = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      float a = opaque ? 1.0f : rim ? 0.0f : (x + y) % 5 == 0 ? 1.0f : 0.25f + 0.5f * ((x * 7 + y * 3 + seed) % 11) / 10.0f;
      t->SetPixel(x, y, {((x * 37 + seed * 11) % 256) / 255.0f, ((y * 53 + seed * 5) % 256) / 255.0f,
                         ((x * y + seed) % 256) / 255.0f, a});
    }
  t->Apply();
  return t;
}

// The cup's capture copy alone: an opaque body scaled up, a painting (a raw
// image) scaled up over it, and three stickers under SC_StickersHolderMask.
std::string CopyScene(bool cameraClears = true) {
  auto sticker = [](const char* name, int x, int y, int w, int h) {
    return std::string(R"({"name": ")") + name + R"(", "components": [{"type": "RectTransform", "sizeDelta": [)" +
           std::to_string(w) + ", " + std::to_string(h) + R"(], "anchoredPosition": [)" + std::to_string(x) + ", " +
           std::to_string(y) + R"(]}, {"type": "RawImage"}]})";
  };
  auto layer = [](const char* name) {
    return std::string(R"({"name": ")") + name +
           R"(", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}, {"type": "RawImage"}]})";
  };
  return std::string(R"({"objects": [
    {"name": "Main Camera", "position": [0, 0, -10], "components": [{"type": "Camera", "backgroundColor": "#000000"}]},
    {"name": "Capture Camera", "position": [100, 0, -10],
     "components": [{"type": "Camera", "isMain": false, "orthographicSize": 7, "backgroundColor": "#00000000", "clear": )") +
         (cameraClears ? "true" : "false") + R"(}]},
    {"name": "CaptureCanvas", "components": [{"type": "RectTransform"},
       {"type": "Canvas", "renderMode": "camera", "camera": "Capture Camera", "referenceResolution": [1080, 1400]}],
     "children": [{"name": "SC_Cup", "components": [{"type": "RectTransform", "sizeDelta": [600, 800], "anchoredPosition": [0, -60]}],
       "children": [)" +
         layer("SC_Body") + "," + layer("SC_paintedTex") + "," +
         R"({"name": "SC_StickersHolderMask", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}],
          "children": [)" +
         sticker("A", -150, 200, 150, 150) + "," + sticker("B", 120, -50, 130, 170) + "," +
         sticker("C", -60, -250, 90, 90) + R"(]}]}]},
    {"name": "Capture", "components": [{"type": "CaptureImage", "camera2": "Capture Camera", "canvas2": "CaptureCanvas",
       "SC_CupImageRect": "CaptureCanvas/SC_Cup"}]}]})";
}

class CaptureCacheTest : public CaptureFixture {
 public:
  void Load(bool cameraClears = true) {
    ASSERT_TRUE(LoadText("capture_cache_test", CopyScene(cameraClears)));
    Raw("SC_Body")->SetTexture(Picture(50, 70, 1, true));
    Raw("SC_paintedTex")->SetTexture(Picture(64, 80, 2));
    Raw("SC_StickersHolderMask/A")->SetTexture(Picture(40, 40, 3));
    Raw("SC_StickersHolderMask/B")->SetTexture(Picture(33, 47, 4));
    Raw("SC_StickersHolderMask/C")->SetTexture(Picture(90, 90, 5));  // drawn 1:1 unless turned or scaled
    eng::ui::RefreshUi();
  }
  eng::GameObject* Obj(const std::string& path) {
    return engine_->FindByPath(path.empty() ? "CaptureCanvas/SC_Cup" : "CaptureCanvas/SC_Cup/" + path);
  }
  eng::RawImage* Raw(const std::string& path) { return Obj(path)->GetComponent<eng::RawImage>(); }
  void Turn(const std::string& path, float degrees, eng::Vec3 scale = {1, 1, 1}) {
    Obj(path)->transform().SetLocalRotation(degrees);
    Obj(path)->transform().SetLocalScale(scale);
  }

  TexturePtr Capture() {
    GameData::FinishedCupSprite.reset();
    CaptureImage::Instance->ScreenshotCup();
    return GameData::FinishedCupSprite ? GameData::FinishedCupSprite->GetTexture() : nullptr;
  }
  // The same capture with nothing kept: a fresh target, every picture through
  // the device's ordinary copy.
  TexturePtr Uncached() {
    renderer_->SetCaptureCopyCache(false);
    TexturePtr t = Capture();
    renderer_->SetCaptureCopyCache(true);
    return t;
  }
  static bool Same(const TexturePtr& a, const TexturePtr& b) {
    return a && b && a->Width() == b->Width() && a->Height() == b->Height() &&
           std::memcmp(a->TopDownBytes(), b->TopDownBytes(), static_cast<size_t>(a->Width()) * a->Height() * 4) == 0;
  }
  // How many pixels differ (for messages).
  static int Diff(const TexturePtr& a, const TexturePtr& b) {
    if (!a || !b || a->Width() != b->Width() || a->Height() != b->Height()) return -1;
    int n = 0;
    for (size_t i = 0; i < static_cast<size_t>(a->Width()) * a->Height(); ++i)
      n += std::memcmp(a->TopDownBytes() + 4 * i, b->TopDownBytes() + 4 * i, 4) != 0;
    return n;
  }
};

// Scaled, turned, flipped and cut-off pictures: the first capture (which
// draws as usual), the second (which makes the rasters) and the third (which
// reuses them) have the pixels of an uncached capture, exactly. A failure here after a change of
// the software device's copy path means its cached rasters are no longer
// made the way its copies are.
TEST_F(CaptureCacheTest, CachedCaptureHasTheUncachedPixels) {
  struct Case {
    const char* what;
    float degrees;
    eng::Vec3 scale;
    eng::Vec2 at;  // of sticker A, canvas units
    bool point = false;
  };
  const Case cases[] = {
      {"straight, 1:1 and scaled", 0, {1, 1, 1}, {-150, 200}},
      {"turned 10", 10, {1, 1, 1}, {-150, 200}},
      {"turned -20, enlarged", -20, {1.3f, 1.3f, 1}, {-150, 200}},
      {"turned 45, enlarged less", 45, {0.7f, 0.7f, 1}, {-150, 200}},
      {"turned 10, shrunk", 10, {0.3f, 0.3f, 1}, {-150, 200}},
      {"turned 30, wider and shorter", 30, {0.5f, 0.3f, 1}, {-150, 200}},
      // 150 canvas units are 102.9 pixels here: at this scale sticker A is
      // drawn at its picture's own 40 x 40 texels, which SDL rotates as is.
      {"turned 10 at its own size", 10, {0.39f, 0.39f, 1}, {-150, 200}},
      {"turned -20 at its own size", -20, {0.38f, 0.38f, 1}, {-150, 200}},
      {"turned 90", 90, {1, 1, 1}, {-150, 200}},
      {"turned 180", 180, {1, 1, 1}, {-150, 200}},
      {"mirrored", 0, {-1, 1, 1}, {-150, 200}},
      {"mirrored and turned 30", 30, {-1.1f, 1.1f, 1}, {-150, 200}},
      {"upside down", 0, {1, -1, 1}, {-150, 200}},
      {"turned 15 across the crop's edge", 15, {1, 1, 1}, {-330, 390}},
      {"scaled across the crop's edge", 0, {1.2f, 1.2f, 1}, {310, 100}},
      {"point-filtered, turned 25", 25, {1.4f, 1.4f, 1}, {-150, 200}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Load();
    Turn("SC_StickersHolderMask/A", c.degrees, c.scale);
    Obj("SC_StickersHolderMask/A")->GetComponent<eng::RectTransform>()->anchoredPosition = c.at;
    Turn("SC_StickersHolderMask/B", -c.degrees * 0.5f, {c.scale.x, 1, 1});
    if (c.point) Raw("SC_StickersHolderMask/A")->texture()->SetFilter(eng::FilterMode::Point);
    const TexturePtr first = Capture(), second = Capture(), third = Capture(), plain = Uncached();
    ASSERT_TRUE(first && second && third && plain);
    EXPECT_TRUE(Same(first, plain)) << Diff(first, plain) << " pixels differ";
    EXPECT_TRUE(Same(second, plain)) << Diff(second, plain) << " pixels differ";
    EXPECT_TRUE(Same(third, plain)) << Diff(third, plain) << " pixels differ";
  }
}

// A mostly empty painting: the kept raster is drawn only where the picture
// is not transparent, plus the scaling filter's reach. Single texels at the
// picture's edges and corners, a small stroke, nothing at all: the cached
// captures still have the uncached pixels.
TEST_F(CaptureCacheTest, SparsePaintingHasTheUncachedPixels) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> texels;  // painted (x, y) of the 64 x 80 picture
    eng::Rect uv{0, 0, 1, 1};                 // the raw image's uvRect
  };
  const Case cases[] = {
      {"nothing painted", {}},
      {"one texel in each corner", {{0, 0}, {63, 0}, {0, 79}, {63, 79}}},
      {"one texel on each edge", {{30, 0}, {63, 41}, {17, 79}, {0, 52}}},
      {"a small stroke", {{20, 30}, {21, 30}, {22, 31}, {23, 31}, {24, 32}, {22, 30}}},
      {"two far apart", {{5, 70}, {58, 9}}},
      {"texture coordinates past the picture", {{10, 10}, {50, 60}}, {-0.25f, 0, 1.5f, 1.2f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Load();
    TexturePtr p = eng::Texture::Create(64, 80);
    p->Fill({1, 1, 1, 0});
    for (auto [x, y] : c.texels) p->SetPixel(x, y, {0.9f, 0.2f, 0.4f, 0.8f});
    p->Apply();
    Raw("SC_paintedTex")->SetTexture(p);
    Raw("SC_paintedTex")->uvRect = c.uv;
    const TexturePtr first = Capture(), second = Capture(), third = Capture(), plain = Uncached();
    ASSERT_TRUE(first && second && third && plain);
    EXPECT_TRUE(Same(second, plain)) << Diff(second, plain) << " pixels differ";
    EXPECT_TRUE(Same(third, plain)) << Diff(third, plain) << " pixels differ";
  }
}

// Whatever changes between captures shows in the next one (and the one
// after, which makes the new rasters): both equal an uncached capture of the
// new state and differ from the picture before. The captures before the
// change have made and used rasters of the old state.
TEST_F(CaptureCacheTest, ChangesBetweenCapturesShow) {
  struct Case {
    const char* what;
    bool cameraClears;
    std::function<void(CaptureCacheTest&)> change;
  };
  const Case cases[] = {
      {"new paint", true,
       [](CaptureCacheTest& t) {
         TexturePtr p = t.Raw("SC_paintedTex")->texture();
         for (int y = 20; y < 30; ++y)
           for (int x = 10; x < 50; ++x) p->SetPixel(x, y, {0.1f, 0.9f, 0.2f, 1});
         p->Apply();
       }},
      {"a sticker turned further", true, [](CaptureCacheTest& t) { t.Turn("SC_StickersHolderMask/A", 25); }},
      {"a sticker moved", true,
       [](CaptureCacheTest& t) {
         t.Obj("SC_StickersHolderMask/A")->GetComponent<eng::RectTransform>()->anchoredPosition = {-143, 211};
       }},
      {"a sticker resized", true, [](CaptureCacheTest& t) { t.Turn("SC_StickersHolderMask/A", 20, {1.25f, 1.25f, 1}); }},
      {"a sticker mirrored", true, [](CaptureCacheTest& t) { t.Turn("SC_StickersHolderMask/A", 20, {-1, 1, 1}); }},
      {"another picture on a sticker", true,
       [](CaptureCacheTest& t) { t.Raw("SC_StickersHolderMask/A")->SetTexture(Picture(40, 40, 9)); }},
      {"a sticker's picture repainted", true,
       [](CaptureCacheTest& t) {
         TexturePtr p = t.Raw("SC_StickersHolderMask/A")->texture();
         p->SetPixel(20, 20, {1, 1, 1, 1});
         p->SetPixel(21, 20, {0, 0, 0, 1});
         p->Apply();
       }},
      {"a sticker moved, camera not clearing", false,
       [](CaptureCacheTest& t) {
         t.Obj("SC_StickersHolderMask/A")->GetComponent<eng::RectTransform>()->anchoredPosition = {150, 300};
       }},
      {"another crop size", true,
       [](CaptureCacheTest& t) { t.Obj("")->GetComponent<eng::RectTransform>()->sizeDelta = {560, 760}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Load(c.cameraClears);
    Turn("SC_StickersHolderMask/A", 20);
    Capture();
    Capture();
    const TexturePtr before = Capture();
    ASSERT_TRUE(before);
    c.change(*this);
    const TexturePtr after = Capture(), again = Capture(), plain = Uncached();
    ASSERT_TRUE(after && again && plain);
    EXPECT_TRUE(Same(after, plain)) << Diff(after, plain) << " pixels differ from an uncached capture";
    EXPECT_TRUE(Same(again, plain)) << Diff(again, plain) << " pixels differ from an uncached capture";
    EXPECT_FALSE(Same(after, before)) << "the change does not show";
  }
}

// The target is kept between cup captures of one size (block plus its
// 2-pixel margin), replaced by another size, released by a whole-view
// capture and when the capturing scene goes.
TEST_F(CaptureCacheTest, TargetIsKeptPerSizeAndReleasedWithTheScene) {
  Load();
  int w = 0, h = 0;
  EXPECT_FALSE(renderer_->KeptCaptureTarget(w, h));
  const TexturePtr a = Capture();
  ASSERT_TRUE(a);
  ASSERT_TRUE(renderer_->KeptCaptureTarget(w, h));
  EXPECT_EQ(w, a->Width() + 4);
  EXPECT_EQ(h, a->Height() + 4);
  EXPECT_TRUE(Same(Capture(), a));

  Obj("")->GetComponent<eng::RectTransform>()->sizeDelta = {500, 700};
  const TexturePtr b = Capture();
  ASSERT_TRUE(b);
  ASSERT_TRUE(renderer_->KeptCaptureTarget(w, h));
  EXPECT_EQ(w, b->Width() + 4);
  EXPECT_NE(b->Width(), a->Width());

  CaptureImage::Instance->CaptureScreenForGallery();
  EXPECT_FALSE(renderer_->KeptCaptureTarget(w, h)) << "a whole-view capture releases the kept target";
  EXPECT_TRUE(Same(Capture(), b));
  EXPECT_TRUE(renderer_->KeptCaptureTarget(w, h));

  engine_->Destroy(engine_->FindByPath("Capture"));
  engine_->Frame(1.0 / 60);
  EXPECT_EQ(CaptureImage::Instance, nullptr);
  EXPECT_FALSE(renderer_->KeptCaptureTarget(w, h)) << "the scene's capture object took its target with it";
}

}  // namespace
