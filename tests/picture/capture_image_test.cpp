// CaptureImage: the captured cup shows what the visible cup shows, the
// sticker holder comes back exactly, crops are rounded and clipped, and the
// pictures are shared references that outlive their scene.
#include "game/picture/capture_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/content/scene_loader.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/render/renderer.h"
#include "engine/render/sprite.h"
#include "engine/render/svg.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/register.h"
#include "engine/ui/ui_render.h"
#include "game/state/game_data.h"
#include "tests/picture/capture_fixture.h"

namespace {

using eng::Color;
using eng::TexturePtr;

// The visible cup on the 1080 x 1920 screen canvas and its copy on a capture
// canvas 1400 units high, built alike in canvas units: body, painted layer
// (a raw image), a band and the sticker parents. One sticker sits on the
// visible cup.
std::string CupScene(const std::string& scCupRect = R"("sizeDelta": [600, 800], "anchoredPosition": [0, -60])") {
  auto layers = [](const std::string& prefix, const std::string& stickers) {
    return R"([
      {"name": ")" + prefix + R"(Body", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                                                     {"type": "Image", "color": "#F2A03DFF"}]},
      {"name": ")" + prefix + R"(Band", "components": [{"type": "RectTransform", "anchorMin": [0, 0.4], "anchorMax": [1, 0.6], "sizeDelta": [0, 0]},
                                                     {"type": "Image", "color": "#3050E0FF"}]},
      {"name": ")" + prefix + R"(paintedTex", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                                                     {"type": "RawImage"}]},
      {"name": ")" + prefix + R"(StickersHolderMask", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}],
       "children": [)" + stickers + R"(]}])";
  };
  const std::string stickers = R"(
      {"name": "StickersHolder", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0],
                                                 "anchoredPosition": [0.3, -0.7]}],
       "children": [{"name": "Star", "rotation": 30, "scale": [1.2, 1.2],
                     "components": [{"type": "RectTransform", "sizeDelta": [140, 140], "anchoredPosition": [150, 220]},
                                    {"type": "Image", "color": "#20C040FF"}]},
                    {"name": "Dot", "components": [{"type": "RectTransform", "sizeDelta": [90, 90], "anchoredPosition": [-180, -250]},
                                    {"type": "Image", "color": "#FFFFFFFF"}]}]},
      {"name": "Overlay", "components": [{"type": "RectTransform", "sizeDelta": [10, 10]}]})";
  return R"({"objects": [
    {"name": "Main Camera", "position": [0, 0, -10], "components": [{"type": "Camera", "backgroundColor": "#000000"}]},
    {"name": "Capture Camera", "position": [100, 0, -10],
     "components": [{"type": "Camera", "isMain": false, "orthographicSize": 7, "backgroundColor": "#00000000"}]},
    {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}],
     "children": [{"name": "Cup", "components": [{"type": "RectTransform", "sizeDelta": [600, 800], "anchoredPosition": [0, -60]}],
                   "children": )" + layers("", stickers) + R"(}]},
    {"name": "CaptureCanvas", "components": [{"type": "RectTransform"},
       {"type": "Canvas", "renderMode": "camera", "camera": "Capture Camera", "referenceResolution": [1080, 1400]}],
     "children": [{"name": "SC_Cup", "components": [{"type": "RectTransform", )" + scCupRect + R"(}],
                   "children": )" + layers("SC_", "") + R"(}]},
    {"name": "Capture", "components": [{"type": "CaptureImage", "camera2": "Capture Camera", "canvas2": "CaptureCanvas",
       "SC_CupImageRect": "CaptureCanvas/SC_Cup", "StickersHolder": "Canvas/Cup/StickersHolderMask/StickersHolder",
       "StickersHolderMask": "Canvas/Cup/StickersHolderMask", "SC_StickersHolderMask": "CaptureCanvas/SC_Cup/SC_StickersHolderMask"}]}
  ]})";
}

// Box-averages the w x h block at (x, y) of `t` down to gw x gh colours.
std::vector<Color> Resample(const eng::Texture& t, int x, int y, int w, int h, int gw, int gh) {
  std::vector<Color> out(static_cast<size_t>(gw) * gh);
  for (int gy = 0; gy < gh; ++gy) {
    for (int gx = 0; gx < gw; ++gx) {
      int x0 = x + gx * w / gw, x1 = x + (gx + 1) * w / gw, y0 = y + gy * h / gh, y1 = y + (gy + 1) * h / gh;
      Color sum{0, 0, 0, 0};
      for (int py = y0; py < y1; ++py)
        for (int px = x0; px < x1; ++px) {
          Color c = t.GetPixel(px, py);
          sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b, sum.a + c.a};
        }
      float n = static_cast<float>((x1 - x0) * (y1 - y0));
      out[static_cast<size_t>(gy) * gw + gx] = {sum.r / n, sum.g / n, sum.b / n, sum.a / n};
    }
  }
  return out;
}

struct LocalState {
  eng::Transform* parent;
  int sibling;
  eng::Vec3 pos, scale;
  float rot;
  eng::Vec2 anchored, size;
  bool operator==(const LocalState&) const = default;
};
LocalState StateOf(eng::GameObject* g) {
  auto* rt = g->GetComponent<eng::RectTransform>();
  return {g->transform().parent(),        g->transform().GetSiblingIndex(), g->transform().localPosition(),
          g->transform().localScale(),    g->transform().localRotation(),    rt->anchoredPosition,
          rt->sizeDelta};
}

class CaptureTest : public CaptureFixture {
 protected:
  bool Load(const std::string& json) {
    if (!LoadText("capture_test", json)) return false;
    eng::ui::RefreshUi();
    return true;
  }
  eng::GameObject* Obj(const std::string& p) { return engine_->FindByPath(p); }
  // The same painting on both cups.
  void Paint() {
    painting_ = eng::Texture::Create(64, 64);
    painting_->Fill({1, 1, 1, 0});
    for (int y = 40; y < 56; ++y)
      for (int x = 0; x < 64; ++x) painting_->SetPixel(x, y, {0.9f, 0.1f, 0.5f, 1});
    painting_->Apply();
    Obj("Canvas/Cup/paintedTex")->GetComponent<eng::RawImage>()->SetTexture(painting_);
    Obj("CaptureCanvas/SC_Cup/SC_paintedTex")->GetComponent<eng::RawImage>()->SetTexture(painting_);
  }
  TexturePtr painting_;
};

// The cup picture equals the visible cup (body, band, painting, stickers)
// after resampling both to one size; the stickers are back on the visible
// cup with exactly the local transform they had.
TEST_F(CaptureTest, CupPictureMatchesTheVisibleCup) {
  ASSERT_TRUE(Load(CupScene()));
  Paint();
  engine_->Frame(1.0 / 60);
  ASSERT_EQ(CaptureImage::Instance, Obj("Capture")->GetComponent<CaptureImage>());
  eng::GameObject* holder = Obj("Canvas/Cup/StickersHolderMask/StickersHolder");
  const LocalState before = StateOf(holder);
  EXPECT_EQ(before.sibling, 0);

  eng::LogCapture log;
  CaptureImage::Instance->ScreenshotCup();
  EXPECT_EQ(log.Errors(), 0) << log.Text();
  EXPECT_EQ(StateOf(holder), before) << "the holder is back exactly";
  engine_->Frame(1.0 / 60);
  EXPECT_EQ(StateOf(holder), before) << "and stays there through the next layout";

  auto sprite = GameData::FinishedCupSprite;
  ASSERT_TRUE(sprite);
  const TexturePtr& pic = sprite->GetTexture();
  // k = 960 / 1400: the 600 x 800 cup is ceil(411.43) x ceil(548.57) pixels.
  EXPECT_EQ(pic->Width(), 412);
  EXPECT_EQ(pic->Height(), 549);
  EXPECT_EQ(sprite->Pivot(), (eng::Vec2{0, 0}));
  EXPECT_EQ(sprite->GetRect(), (eng::Rect{0, 0, 412, 549}));

  TexturePtr screen = renderer_->Screenshot();
  eng::Rect cup = Obj("Canvas/Cup")->GetComponent<eng::RectTransform>()->ScreenRect();
  EXPECT_NEAR(cup.width, 300, 0.5);
  const int gw = 60, gh = 80;
  auto a = Resample(*screen, static_cast<int>(std::lround(cup.x)), static_cast<int>(std::lround(cup.y)), 300, 400, gw, gh);
  auto b = Resample(*pic, 0, 0, pic->Width(), pic->Height(), gw, gh);
  double sum = 0, worst = 0;
  int stickerCells = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    double d = std::max({std::fabs(a[i].r - b[i].r), std::fabs(a[i].g - b[i].g), std::fabs(a[i].b - b[i].b)});
    sum += d;
    worst = std::max(worst, d);
    if (b[i].g > 0.7f && b[i].r < 0.2f) ++stickerCells;  // the green star
    // The crop is the cup's size rounded up: its border cells may hold up
    // to one transparent pixel row or column.
    const int gx = static_cast<int>(i) % gw, gy = static_cast<int>(i) / gw;
    const bool border = gx == 0 || gy == 0 || gx == gw - 1 || gy == gh - 1;
    EXPECT_GT(b[i].a, border ? 0.7f : 0.99f) << "the cup fills its crop: cell " << gx << "," << gy;
  }
  RecordProperty("mean_cell_difference", std::to_string(sum / a.size()));
  RecordProperty("worst_cell_difference", std::to_string(worst));
  EXPECT_LT(sum / a.size(), 0.02) << "mean difference per cell";
  EXPECT_LT(worst, 0.35) << "only edge cells differ, and by part of a cell";
  EXPECT_GT(stickerCells, 30) << "the sticker is on the picture";
}

// The crop rule: centred, shifted by the anchored y, rounded to whole pixels.
TEST(CaptureCrop, RoundsAndCentres) {
  struct Case {
    int W, H;
    float k, rw, rh, s, ay;
    CaptureImage::Crop want;
  } cases[] = {
      // A 1400-pixel-high view: one pixel per canvas unit, the crop is the rect times its scale.
      {788, 1400, 1.0f, 600, 800, 1.0f, 0, {94, 300, 600, 800}},
      {788, 1400, 1.0f, 600, 800, 0.5f, -100, {244, 400, 300, 400}},
      // An odd difference W - w would put the origin on half a pixel.
      {540, 960, 960 / 1400.0f, 600, 800, 1.0f, -60, {64, 164, 412, 549}},
      {541, 961, 1.0f, 100, 100, 1.0f, 0.5f, {221, 431, 100, 100}},
      // Wider than the view: the origin goes negative (the picture is padded).
      {540, 960, 960 / 1400.0f, 1000, 800, 1.0f, 0, {-73, 206, 686, 549}},
  };
  for (const Case& c : cases) {
    auto got = CaptureImage::CupCrop(c.W, c.H, c.k, c.rw, c.rh, c.s, c.ay);
    EXPECT_EQ(got.x, c.want.x) << c.W << "x" << c.H << " rect " << c.rw;
    EXPECT_EQ(got.y, c.want.y);
    EXPECT_EQ(got.w, c.want.w);
    EXPECT_EQ(got.h, c.want.h);
  }
}

// A cup wider than the view, high up: the picture keeps the crop's size and
// the part outside the render target is transparent.
TEST_F(CaptureTest, CropOutsideTheTargetIsPaddedTransparent) {
  ASSERT_TRUE(Load(CupScene(R"("sizeDelta": [1000, 800], "anchoredPosition": [0, 500])")));
  engine_->Frame(1.0 / 60);
  eng::LogCapture log;
  CaptureImage::Instance->ScreenshotCup();
  EXPECT_EQ(log.Errors(), 0) << log.Text();
  ASSERT_TRUE(GameData::FinishedCupSprite);
  const TexturePtr& pic = GameData::FinishedCupSprite->GetTexture();
  ASSERT_EQ(pic->Width(), 686);
  ASSERT_EQ(pic->Height(), 549);
  // x from -73: columns 0..72 and 613..685 lie outside the 540-pixel view;
  // y from 206 + 343 = 549: rows above 960 - 549 = 411 are outside.
  EXPECT_EQ(pic->GetPixel(10, 100).a, 0.0f);
  EXPECT_EQ(pic->GetPixel(680, 100).a, 0.0f);
  EXPECT_EQ(pic->GetPixel(300, 500).a, 0.0f);
  EXPECT_GT(pic->GetPixel(300, 100).a, 0.99f);
  EXPECT_GT(pic->GetPixel(80, 100).a, 0.99f);
}

// Screens of every shape: tall and narrow ones, odd widths and heights, a
// cup wider than the view and one pushed past its top. The cup picture
// is the crop rule's block of the whole capture view (rendered on its own,
// as the gallery picture is), pixel for pixel, with transparent pixels
// where the block leaves the view; the picture has the crop's size.
TEST_F(CaptureTest, CropOnEveryScreenShapeIsTheBlockOfTheWholeView) {
  struct Case {
    int screenW, screenH;
    const char* cupRect;
  } cases[] = {
      {540, 960, R"("sizeDelta": [600, 800], "anchoredPosition": [0, -60])"},
      {541, 961, R"("sizeDelta": [600, 800], "anchoredPosition": [0, -60])"},    // odd: half-pixel centre
      {540, 1400, R"("sizeDelta": [600, 800], "anchoredPosition": [0, -60])"},   // tall: letterboxed view
      {401, 960, R"("sizeDelta": [600, 800], "anchoredPosition": [0, -60])"},    // narrow, odd width
      {1000, 961, R"("sizeDelta": [601, 799], "anchoredPosition": [0, 30])"},    // wide, odd rect
      {401, 960, R"("sizeDelta": [1000, 800], "anchoredPosition": [0, 0])"},     // wider than the view
      {541, 961, R"("sizeDelta": [600, 800], "anchoredPosition": [0, 500])"},    // past the top
      {540, 960, R"("sizeDelta": [900, 1300], "anchoredPosition": [0, -300])"},  // past every edge
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.screenW << "x" << c.screenH << " " << c.cupRect);
    renderer_->Resize(c.screenW, c.screenH);
    ASSERT_TRUE(Load(CupScene(c.cupRect)));
    Paint();
    // The gallery picture shows the copy as it stands, without the stickers
    // a cup capture parks on it: leave them out of both.
    Obj("Canvas/Cup/StickersHolderMask/StickersHolder")->SetActive(false);
    engine_->Frame(1.0 / 60);
    eng::LogCapture log;
    CaptureImage::Instance->CaptureScreenForGallery();
    CaptureImage::Instance->ScreenshotCup();
    ASSERT_EQ(log.Errors(), 0) << log.Text();
    const TexturePtr& view = CaptureImage::Instance->_Texture;
    ASSERT_TRUE(view);
    ASSERT_TRUE(GameData::FinishedCupSprite);
    const TexturePtr& pic = GameData::FinishedCupSprite->GetTexture();
    const eng::Rect vr = renderer_->ViewRect();
    const int W = static_cast<int>(vr.width), H = static_cast<int>(vr.height);
    ASSERT_EQ(view->Width(), W);
    ASSERT_EQ(view->Height(), H);
    auto* rt = Obj("CaptureCanvas/SC_Cup")->GetComponent<eng::RectTransform>();
    const auto crop = CaptureImage::CupCrop(W, H, H / CaptureImage::kCupCanvasHeight, rt->rect().width,
                                            rt->rect().height, rt->transform().localScale().x, rt->anchoredPosition.y);
    ASSERT_EQ(pic->Width(), crop.w);
    ASSERT_EQ(pic->Height(), crop.h);
    EXPECT_EQ(GameData::FinishedCupSprite->GetRect(), (eng::Rect{0, 0, static_cast<float>(crop.w), static_cast<float>(crop.h)}));
    int outside = 0, inside = 0, differ = 0, worst = 0;
    for (int y = 0; y < crop.h; ++y) {
      for (int x = 0; x < crop.w; ++x) {
        const int vx = crop.x + x, vy = crop.y + y;
        const uint8_t* got = pic->Row(y) + x * 4;
        if (vx < 0 || vy < 0 || vx >= W || vy >= H) {
          ++outside;
          ASSERT_EQ(got[3], 0) << "outside the view the picture is transparent: " << x << "," << y;
          continue;
        }
        ++inside;
        const uint8_t* want = view->Row(vy) + vx * 4;
        int d = 0;
        for (int k = 0; k < 4; ++k) d = std::max(d, std::abs(got[k] - want[k]));
        worst = std::max(worst, d);
        if (d > 1) ++differ;
      }
    }
    EXPECT_GT(inside, 0);
    const bool leaves = crop.x < 0 || crop.y < 0 || crop.x + crop.w > W || crop.y + crop.h > H;
    EXPECT_EQ(outside > 0, leaves);
    if (!leaves) {
      EXPECT_EQ(differ, 0) << "pixels unlike the whole view's (of " << inside << "), worst by " << worst;
    } else {
      // Where the view's edge cuts a scaled layer, SDL samples the cut
      // picture a fraction of a texel apart: along the sharp edges of the
      // upscaled painting some pixels differ by part of a step.
      EXPECT_LT(differ, inside / 20) << "pixels unlike the whole view's (of " << inside << ")";
      EXPECT_LT(worst, 64);
    }
  }
}

// The pictures are shared: they outlive the scene that made them while
// someone holds them, and a new capture replaces the old one without
// touching a holder's copy. Instance goes with its scene.
TEST_F(CaptureTest, PicturesOutliveTheirSceneAndInstanceDoesNot) {
  ASSERT_TRUE(Load(CupScene()));
  engine_->Frame(1.0 / 60);
  CaptureImage::Instance->ScreenshotCup();
  CaptureImage::Instance->ScreenshotSlush();
  CaptureImage::Instance->CaptureScreenForGallery();
  auto* cap = CaptureImage::Instance;
  ASSERT_TRUE(cap->_Texture);
  EXPECT_EQ(cap->_Texture->Width(), 540);
  EXPECT_EQ(cap->_Texture->Height(), 960);
  EXPECT_EQ(cap->_DirectoryName, "Quelmora");
  EXPECT_EQ(cap->_PictureName, "Slush");
  ASSERT_TRUE(GameData::FinishedSlushSprite);
  EXPECT_EQ(GameData::FinishedSlushSprite->Width(), 412) << "the slush crop uses the capture canvas's pixels per unit";
  std::weak_ptr<eng::Sprite> first = GameData::FinishedCupSprite;
  const auto firstBytes = GameData::FinishedCupSprite->GetTexture()->GetPixelBytes();

  // A new scene: the capture object is gone, the pictures stay.
  ASSERT_TRUE(Load(R"({"objects": [{"name": "Main Camera", "position": [0, 0, -10], "components": [{"type": "Camera"}]},
      {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}],
       "children": [{"name": "Shown", "components": [{"type": "RectTransform", "sizeDelta": [412, 549]}, {"type": "Image"}]}]}]})"));
  engine_->Frame(1.0 / 60);
  EXPECT_EQ(CaptureImage::Instance, nullptr);
  ASSERT_FALSE(first.expired());
  EXPECT_EQ(first.lock()->GetTexture()->GetPixelBytes(), firstBytes);
  Obj("Canvas/Shown")->GetComponent<eng::Image>()->SetSprite(GameData::FinishedCupSprite);
  TexturePtr shot = renderer_->Screenshot();
  EXPECT_TRUE(shot);

  // Back in a cup scene, a new capture replaces the stored picture; the old
  // one lives on in the image that shows it, and dies with it.
  ASSERT_TRUE(Load(CupScene()));
  engine_->Frame(1.0 / 60);
  CaptureImage::Instance->ScreenshotCup();
  EXPECT_NE(GameData::FinishedCupSprite, first.lock());
  EXPECT_TRUE(first.expired()) << "the scene that showed it is gone, so nobody holds the old picture";
}

// WarmUp makes the copy's art at the capture's density as the scene opens:
// the first capture after it rasterises nothing and gives the picture a
// later capture gives; without camera2 it does nothing, quietly.
TEST_F(CaptureTest, WarmUpMakesTheFirstCaptureAsCheapAsTheNext) {
  ASSERT_TRUE(Load(CupScene()));
  Paint();
  Obj("CaptureCanvas/SC_Cup/SC_Body")->GetComponent<eng::Image>()->SetSpriteName("cupdeco_cup_front");
  Obj("CaptureCanvas/SC_Cup/SC_Band")->GetComponent<eng::Image>()->SetSpriteName("cupdeco_mask");
  engine_->Frame(1.0 / 60);
  eng::ClearSvgCache();
  eng::LogCapture log;
  CaptureImage::Instance->WarmUp();
  const size_t made = eng::SvgCacheSize();
  EXPECT_EQ(made, 2u) << "the body and the band";
  CaptureImage::Instance->ScreenshotCup();
  EXPECT_EQ(eng::SvgCacheSize(), made) << "the capture rasterised nothing more";
  ASSERT_TRUE(GameData::FinishedCupSprite);
  const auto first = GameData::FinishedCupSprite->GetTexture()->GetPixelBytes();
  CaptureImage::Instance->ScreenshotCup();
  EXPECT_EQ(GameData::FinishedCupSprite->GetTexture()->GetPixelBytes(), first);
  CaptureImage::Instance->camera2 = nullptr;
  CaptureImage::Instance->WarmUp();
  EXPECT_EQ(log.Errors(), 0) << log.Text();
}

// Missing set-up gives one error line and keeps the stored picture.
TEST_F(CaptureTest, MissingSetupKeepsThePicture) {
  ASSERT_TRUE(Load(CupScene()));
  engine_->Frame(1.0 / 60);
  CaptureImage::Instance->ScreenshotCup();
  auto kept = GameData::FinishedCupSprite;
  ASSERT_TRUE(kept);
  CaptureImage::Instance->SC_CupImageRect = nullptr;
  eng::LogCapture log;
  eng::GameObject* holder = Obj("Canvas/Cup/StickersHolderMask/StickersHolder");
  const LocalState before = StateOf(holder);
  CaptureImage::Instance->ScreenshotCup();
  EXPECT_EQ(log.Errors(), 1) << log.Text();
  EXPECT_EQ(GameData::FinishedCupSprite, kept);
  EXPECT_EQ(StateOf(holder), before);
}

}  // namespace
