// TouchPaint: stamping along strokes, blending, masks, area locks, sizes,
// the buffer/texture hand-over and painting from pointer input.
#include "engine/paint/touch_paint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/content/scene_loader.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/simd.h"
#include "engine/paint/register.h"
#include "engine/render/png.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/register.h"

namespace eng {

// Test names and traces show the level by name.
void PrintTo(SimdLevel level, std::ostream* os) { *os << SimdName(level); }

namespace {

class PaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterUiComponents();
    RegisterPaintComponents();
    engine_ = std::make_unique<Engine>();
    ui::InstallUi(*engine_);
    ui::SetScreenSize(1080, 1920);
    ui::Settings() = {};
  }
  void TearDown() override {
    engine_->Shutdown();
    engine_.reset();
    ui::ResetInput();
  }
  // A TouchPaint on a bare object (no pointer input involved).
  TouchPaint* MakePaint(int w = 256, int h = 256) {
    GameObject* g = engine_->CreateObject("Paint");
    auto* p = g->AddComponent<TouchPaint>();
    p->SetDrawingTexture(Texture::Create(w, h));
    p->InitializeEverything();
    return p;
  }
  bool Load(const std::string& json) {
    std::vector<std::unique_ptr<GameObject>> roots;
    if (!BuildSceneFromText("paint_test.json", json, roots)) return false;
    engine_->SetSceneNow("paint_test", std::move(roots));
    ui::RefreshUi();
    return true;
  }
  std::unique_ptr<Engine> engine_;
};

// The same tests with each kernel table (portable, sse2, avx2, neon): the
// ones this machine lacks are skipped.
class PaintLevelTest : public PaintTest, public ::testing::WithParamInterface<SimdLevel> {
 protected:
  void SetUp() override {
    if (!SimdSupported(GetParam())) GTEST_SKIP() << SimdName(GetParam()) << " is not run here";
    PaintTest::SetUp();
    level_ = std::make_unique<ScopedSimdLevel>(GetParam());
  }
  void TearDown() override {
    level_.reset();
    if (engine_) PaintTest::TearDown();
  }
  std::unique_ptr<ScopedSimdLevel> level_;
};

INSTANTIATE_TEST_SUITE_P(Kernels, PaintLevelTest,
                         ::testing::Values(SimdLevel::Portable, SimdLevel::Sse2, SimdLevel::Avx2, SimdLevel::Neon),
                         [](const ::testing::TestParamInfo<SimdLevel>& i) { return std::string(SimdName(i.param)); });

uint8_t AlphaAt(TouchPaint& p, int x, int y) {
  return p.pixels()[(static_cast<size_t>(y) * p.surfaceWidth() + x) * 4 + 3];
}
const uint8_t* PixelAt(TouchPaint& p, int x, int y) {
  return &p.pixels()[(static_cast<size_t>(y) * p.surfaceWidth() + x) * 4];
}

// Walks from a to b in steps of `step` pixels, as pointer samples a frame apart.
void Stroke(TouchPaint& p, Vec2 a, Vec2 b, float step) {
  p.BeginStroke(a);
  float len = std::hypot(b.x - a.x, b.y - a.y);
  int n = std::max(1, static_cast<int>(std::ceil(len / step)));
  for (int i = 1; i <= n; ++i) {
    float t = static_cast<float>(i) / n;
    p.ContinueStroke({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
  }
  p.EndStroke();
}

// Fast and slow strokes along the same path: no gap along the path, and the
// same number of stamps whatever the pointer's sampling (no blobs where the
// finger lingers).
TEST_P(PaintLevelTest, StrokesStayContinuousAndEvenAtEverySpeed) {
  struct Case {
    float brush, step;  // brush size, pointer movement per sample (pixels)
  } cases[] = {{8, 0.5f}, {8, 3}, {8, 40}, {8, 300}, {48, 1}, {48, 25}, {48, 500}, {6, 200}};
  int64_t reference = -1;
  float referenceBrush = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "brush " << c.brush << " step " << c.step);
    TouchPaint* p = MakePaint(512, 512);
    p->SetBrushSize(c.brush);
    p->brushColor = {1, 0, 0, 1};
    Vec2 a{20, 30}, b{490, 470};
    Stroke(*p, a, b, c.step);
    for (int i = 0; i <= 1000; ++i) {
      float t = i / 1000.0f;
      int x = static_cast<int>(a.x + (b.x - a.x) * t), y = static_cast<int>(a.y + (b.y - a.y) * t);
      ASSERT_GT(AlphaAt(*p, x, y), 200) << "gap at " << x << "," << y;
    }
    // Away from the stroke nothing lands.
    EXPECT_EQ(AlphaAt(*p, 480, 40), 0);
    float len = std::hypot(b.x - a.x, b.y - a.y);
    float spacing = std::max(1.0f, c.brush * p->brushSpacing);
    EXPECT_NEAR(static_cast<double>(p->stampCount()), 1 + std::floor(len / spacing), 1.0);
    if (c.brush != referenceBrush) {
      reference = p->stampCount();
      referenceBrush = c.brush;
    }
    EXPECT_NEAR(static_cast<double>(p->stampCount()), static_cast<double>(reference), 1.0);
    engine_->Destroy(p->gameObject());
    engine_->Frame(0.0);
  }
}

// One pointer sample lays all its stamps at once, row by row; the result
// must be exactly the per-pixel max of the stamps, each clipped to the
// surface, whatever the direction, the brush, or the edges the path crosses
// (a stamp hanging over the right edge must not wrap into the next row).
// On a transparent surface under an opaque colour a pixel's alpha is its
// coverage, so the reference is built from one lone stamp's alpha.
TEST_P(PaintLevelTest, OneSampleLaysExactlyTheMaxOfItsStamps) {
  struct Case {
    int w, h;
    float brush;
    bool hard;     // useBrushAlpha off: every non-empty brush pixel is full
    Vec2 a, b;     // one pointer sample from a to b
  } cases[] = {
      {100, 70, 48, false, {10, 35}, {95, 35}},    // rightwards off the right edge
      {100, 70, 48, false, {90, 20}, {-5, 50}},    // leftwards off the left edge
      {100, 70, 13, false, {50, -4}, {52, 75}},    // upwards, off bottom and top
      {100, 70, 48, true, {3, 66}, {97, 4}},       // hard brush, corner to corner
      {97, 61, 70, false, {20, 30}, {120, 31}},    // brush wider than the rows' blocks
      {64, 40, 5, true, {0, 0}, {63, 39}},
      {512, 64, 48, false, {30, 32}, {480, 33}},   // long rows of full coverage
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " brush " << c.brush << (c.hard ? " hard" : ""));
    // The stamp's coverage: one stamp centred in a surface large enough for it.
    const int side = static_cast<int>(c.brush) + 8;
    TouchPaint* probe = MakePaint(side, side);
    probe->useBrushAlpha = !c.hard;
    probe->SetBrushSize(c.brush);
    probe->brushColor = {0.2f, 0.4f, 0.6f, 1};
    const Vec2 centre{side * 0.5f, side * 0.5f};
    probe->StampAt(centre);
    const int bw = static_cast<int>(std::lround(c.brush));
    const int ox = static_cast<int>(std::floor(centre.x - bw * 0.5f + 0.5f));
    const int oy = static_cast<int>(std::floor(centre.y - bw * 0.5f + 0.5f));
    auto stampAt = [&](int sx, int sy) -> int {
      if (sx < 0 || sy < 0 || sx >= bw || sy >= bw) return 0;
      return AlphaAt(*probe, ox + sx, oy + sy);
    };
    // The stamps of one sample: the first at a, then every spacing pixels.
    std::vector<Vec2> centres{c.a};
    const float spacing = std::max(1.0f, c.brush * probe->brushSpacing);
    const Vec2 d{c.b.x - c.a.x, c.b.y - c.a.y};
    const float len = std::sqrt(d.x * d.x + d.y * d.y);
    for (float t = spacing; t <= len; t += spacing) centres.push_back({c.a.x + d.x * (t / len), c.a.y + d.y * (t / len)});

    TouchPaint* p = MakePaint(c.w, c.h);
    p->useBrushAlpha = !c.hard;
    p->SetBrushSize(c.brush);
    p->brushColor = {0.2f, 0.4f, 0.6f, 1};
    p->BeginStroke(c.a);
    p->ContinueStroke(c.b);
    p->EndStroke();
    ASSERT_EQ(p->stampCount(), static_cast<int64_t>(centres.size()));
    int covered = 0;
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        int want = 0;
        for (const Vec2& q : centres) {
          const int x0 = static_cast<int>(std::floor(q.x - bw * 0.5f + 0.5f));
          const int y0 = static_cast<int>(std::floor(q.y - bw * 0.5f + 0.5f));
          want = std::max(want, stampAt(x - x0, y - y0));
        }
        const uint8_t* px = PixelAt(*p, x, y);
        ASSERT_EQ(px[3], want) << "at " << x << "," << y;
        if (want > 0) {
          ++covered;
          ASSERT_EQ(px[0], 51) << "at " << x << "," << y;
          ASSERT_EQ(px[2], 153) << "at " << x << "," << y;
        } else {
          ASSERT_EQ(px[0] | px[1] | px[2], 0) << "at " << x << "," << y;
        }
      }
    }
    EXPECT_GT(covered, 0);
    engine_->Destroy(p->gameObject());
    engine_->Destroy(probe->gameObject());
    engine_->Frame(0.0);
  }
}

// A pointer that stands still over several samples leaves one stamp.
TEST_F(PaintTest, StillPointerStampsOnce) {
  TouchPaint* p = MakePaint();
  p->BeginStroke({100, 100});
  for (int i = 0; i < 30; ++i) p->ContinueStroke({100, 100});
  p->ContinueStroke({100.5f, 100});
  EXPECT_EQ(p->stampCount(), 1);
}

// A translucent colour paints an even line: the stamps of one stroke do
// not pile up where they overlap (at any pointer speed), while a second
// stroke over the first does layer.
TEST_P(PaintLevelTest, TranslucentStrokesAreEvenAndLayerPerStroke) {
  for (float step : {0.7f, 6.0f, 90.0f}) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    TouchPaint* p = MakePaint(256, 128);
    p->Clear({1, 1, 1, 0});
    p->SetBrushSize(32);
    p->brushColor = {0, 0, 1, 0.5f};
    Stroke(*p, {20, 64}, {236, 64}, step);
    for (int x = 24; x < 232; ++x) {
      ASSERT_NEAR(AlphaAt(*p, x, 64), 128, 1) << x;
      ASSERT_EQ(PixelAt(*p, x, 64)[2], 255) << x;
    }
    Stroke(*p, {20, 64}, {236, 64}, step);
    EXPECT_NEAR(AlphaAt(*p, 128, 64), 192, 1) << "a second stroke lays 50% over 50%";
    engine_->Destroy(p->gameObject());
    engine_->Frame(0.0);
  }
}

// Every pixel a stamp covers follows the blending rule of the header,
// whatever its kind: transparent, opaque, translucent, opaque black (kept
// when drawOnBlack is off), under zero, partial and full coverage, in
// groups the vector code takes whole and in row tails. One uniform stamp
// covers the surface; a random mask varies the coverage pixel by pixel.
TEST_P(PaintLevelTest, CompositingFollowsTheBlendRuleForEveryKindOfPixel) {
  struct Case {
    Color color;
    int brushAlpha;  // the brush picture's alpha, 0..255
    bool additive, onBlack;
  } cases[] = {
      {{0.9f, 0.2f, 0.4f, 1}, 255, false, true},   {{0.9f, 0.2f, 0.4f, 1}, 255, false, false},
      {{0.1f, 0.6f, 1.0f, 0.5f}, 255, false, true}, {{0.3f, 0.3f, 0.3f, 1}, 77, false, false},
      {{1, 1, 1, 1}, 1, false, true},               {{0.5f, 0.1f, 0.9f, 1}, 200, true, true},
      {{0.5f, 0.1f, 0.9f, 0.25f}, 255, true, false},
  };
  const int w = 61, h = 23;  // rows of 7 groups of eight and a tail of five
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 24;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "colour " << c.color.r << "," << c.color.g << "," << c.color.b << ","
                                    << c.color.a << " brush " << c.brushAlpha << " additive " << c.additive
                                    << " onBlack " << c.onBlack);
    auto start = Texture::Create(w, h);
    auto mask = Texture::Create(w, h);
    std::vector<uint8_t> bytes(static_cast<size_t>(w) * h * 4), maskBytes(bytes.size());
    for (size_t i = 0; i < bytes.size(); i += 4) {
      // Rows of transparent pixels, of opaque ones (some black), of both,
      // and of every kind, so that each path of the vector code runs.
      const int row = static_cast<int>(i / 4) / w;
      const uint32_t r = next() % 6;
      const uint32_t kind = row % 4 == 0 ? 0 : row % 4 == 1 ? (r < 4 ? 1 : 5) : row % 4 == 2 ? (r < 3 ? 0 : 1) : r;
      for (int k = 0; k < 3; ++k) bytes[i + k] = static_cast<uint8_t>(next());
      bytes[i + 3] = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<uint8_t>(next());
      if (kind == 5) bytes[i] = bytes[i + 1] = bytes[i + 2] = 0, bytes[i + 3] = 255;  // line art
      const uint32_t m = next() % 4;
      maskBytes[i + 3] = m == 0 ? 0 : m == 1 ? 255 : static_cast<uint8_t>(next());
    }
    start->SetPixelBytes(bytes);
    mask->SetPixelBytes(maskBytes);
    auto brush = Texture::Create(8, 8);
    brush->Fill({1, 1, 1, c.brushAlpha / 255.0f});
    GameObject* g = engine_->CreateObject("P");
    auto* p = g->AddComponent<TouchPaint>();
    p->SetDrawingTexture(start);
    p->SetBitmapBrush(brush, BrushType::Default, c.additive, c.onBlack, c.color, false, true, nullptr);
    p->SetBrushSize(200);
    p->SetMaskTexture(mask);
    p->SetMaskMode(PaintMaskMode::MaskTexture);
    p->StampAt({w * 0.5f, h * 0.5f});
    const int cr = ColorChannelToByte(c.color.r), cg = ColorChannelToByte(c.color.g),
              cb = ColorChannelToByte(c.color.b), ca = ColorChannelToByte(c.color.a);
    const int col[3] = {cr, cg, cb};
    auto div255 = [](int x) { return static_cast<int>(std::lround(x / 255.0)); };
    int general = 0;
    for (int i = 0; i < w * h; ++i) {
      const uint8_t* s0 = &bytes[static_cast<size_t>(i) * 4];
      const uint8_t* got = &p->pixels()[static_cast<size_t>(i) * 4];
      const int a = div255(div255(c.brushAlpha * ca) * maskBytes[static_cast<size_t>(i) * 4 + 3]);
      const bool black = s0[3] == 255 && s0[0] == 0 && s0[1] == 0 && s0[2] == 0;
      int want[4];
      if (a == 0 || (!c.onBlack && black)) {
        for (int k = 0; k < 4; ++k) want[k] = s0[k];
      } else if (c.additive) {
        for (int k = 0; k < 3; ++k) want[k] = std::min(255, s0[k] + div255(col[k] * a));
        want[3] = std::min(255, s0[3] + a);
      } else {
        const int ws = s0[3] * (255 - a), wc = a * 255, sum = ws + wc;
        for (int k = 0; k < 3; ++k) want[k] = static_cast<int>((col[k] * wc + s0[k] * ws) / static_cast<double>(sum) + 0.5);
        want[3] = div255(sum);
        if (s0[3] > 0 && s0[3] < 255 && a < 255) {
          // A division that may land on a half: one step either way.
          ++general;
          for (int k = 0; k < 3; ++k) ASSERT_NEAR(got[k], want[k], 1) << "pixel " << i << " channel " << k;
          ASSERT_EQ(got[3], want[3]) << "pixel " << i;
          continue;
        }
      }
      for (int k = 0; k < 4; ++k)
        ASSERT_EQ(got[k], want[k]) << "pixel " << i << " channel " << k << " source " << int(s0[0]) << ","
                                   << int(s0[1]) << "," << int(s0[2]) << "," << int(s0[3]) << " coverage " << a;
    }
    if (!c.additive && ca == 255 && c.brushAlpha == 255) {
      EXPECT_GT(general, 20) << "translucent sources were covered";
    }
    engine_->Destroy(g);
    engine_->Frame(0.0);
  }
}

// A new colour in the middle of a stroke leaves what the stroke painted so
// far as it was; the rest of the stroke lays the new colour over it.
TEST_P(PaintLevelTest, ColourChangeMidStrokeKeepsWhatWasPainted) {
  TouchPaint* p = MakePaint(256, 128);
  p->Clear({1, 1, 1, 0});
  p->SetBrushSize(24);
  p->brushColor = {0, 0, 1, 0.5f};
  p->BeginStroke({20, 64});
  p->ContinueStroke({120, 64});
  const std::vector<uint8_t> before = p->pixels();
  p->brushColor = {1, 0, 0, 1};
  p->ContinueStroke({236, 64});
  p->EndStroke();
  for (int x = 20; x < 100; ++x) {
    ASSERT_EQ(PixelAt(*p, x, 64)[2], 255) << x;
    ASSERT_NEAR(AlphaAt(*p, x, 64), 128, 1) << x;
    ASSERT_EQ(0, std::memcmp(PixelAt(*p, x, 64), &before[(64 * 256 + x) * 4], 4)) << "unchanged at " << x;
  }
  for (int x = 150; x < 230; ++x) {
    const uint8_t* c = PixelAt(*p, x, 64);
    ASSERT_EQ(c[0], 255) << x;
    ASSERT_EQ(c[3], 255) << x;
  }
}

// Replace blending: colours replace, never add up; a transparent surface
// takes the brush colour exactly even under the brush's soft edge.
TEST_P(PaintLevelTest, ColoursReplaceAndAdditiveAdds) {
  TouchPaint* p = MakePaint();
  p->Clear({1, 1, 1, 0});
  p->SetBrushSize(40);
  p->brushColor = {1, 0, 0, 1};
  p->StampAt({100, 100});
  p->brushColor = {0, 0, 1, 1};
  p->StampAt({100, 100});
  const uint8_t* c = PixelAt(*p, 100, 100);
  EXPECT_EQ(c[0], 0);
  EXPECT_EQ(c[2], 255);
  EXPECT_EQ(c[3], 255);
  // Soft edge of a single stamp on the transparent white surface: partly
  // covered but exactly the brush colour (no white fringe).
  p->brushColor = {0, 1, 0, 1};
  p->StampAt({200, 200});
  int edgeX = -1;
  for (int x = 200; x < 230; ++x) {
    uint8_t a = AlphaAt(*p, x, 200);
    if (a > 0 && a < 255) {
      edgeX = x;
      break;
    }
  }
  ASSERT_GE(edgeX, 0) << "the round brush has a soft edge";
  const uint8_t* e = PixelAt(*p, edgeX, 200);
  EXPECT_EQ(e[0], 0);
  EXPECT_EQ(e[1], 255);
  EXPECT_EQ(e[2], 0);
  // Brush alpha: half-transparent paint over opaque red blends halfway.
  p->brushColor = {1, 0, 0, 1};
  p->StampAt({60, 60});
  p->brushColor = {0, 0, 1, 0.5f};
  p->StampAt({60, 60});
  const uint8_t* h = PixelAt(*p, 60, 60);
  EXPECT_NEAR(h[0], 128, 2);
  EXPECT_NEAR(h[2], 128, 2);
  EXPECT_EQ(h[3], 255);

  p->additive = true;
  p->Clear({0.2f, 0, 0, 1});
  p->brushColor = {0.5f, 0, 0, 1};
  p->StampAt({100, 100});
  EXPECT_NEAR(PixelAt(*p, 100, 100)[0], 51 + 128, 1);
  p->StampAt({100, 100});
  EXPECT_EQ(PixelAt(*p, 100, 100)[0], 255) << "additive paint adds up and saturates";
}

// The mask's alpha limits where paint lands, at any mask size; the area
// lock keeps paint inside the region it was made in.
TEST_P(PaintLevelTest, PaintLandsOnlyWhereMaskAllows) {
  // 64x64 mask for a 256x256 surface: two opaque squares (left and right),
  // a transparent gap between them.
  auto mask = Texture::Create(64, 64);
  for (int y = 8; y < 56; ++y) {
    for (int x = 4; x < 28; ++x) mask->SetPixel(x, y, {1, 1, 1, 1});
    for (int x = 36; x < 60; ++x) mask->SetPixel(x, y, {1, 1, 1, 1});
  }
  // A white pattern brush takes its own (per-pixel) path with the same gate.
  auto white = Texture::Create(4, 4);
  white->Fill({1, 1, 1, 1});
  struct Case {
    bool lock;
    int lockX;  // surface pixel the area lock starts from
    bool pattern;
  } cases[] = {{false, 0, false}, {true, 60, false}, {true, 190, false}, {false, 0, true}, {true, 190, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "lock " << c.lock << " at " << c.lockX << ", pattern " << c.pattern);
    TouchPaint* p = MakePaint(256, 256);
    p->SetBitmapBrush(nullptr, BrushType::Default, false, false, {0, 0.5f, 1, 1}, c.lock, true,
                      c.pattern ? white : nullptr);
    p->SetBrushSize(30);
    p->SetMaskTexture(mask);
    p->SetDrawingMask(mask);
    p->SetMaskMode(PaintMaskMode::MaskTexture);
    if (c.lock) p->CreateAreaLockMask(c.lockX, 128);
    // Scribble over the whole surface.
    for (int y = 0; y < 256; y += 10) Stroke(*p, {0, static_cast<float>(y)}, {256, static_cast<float>(y)}, 7);
    int leftPainted = 0, rightPainted = 0;
    for (int y = 0; y < 256; ++y) {
      for (int x = 0; x < 256; ++x) {
        bool inLeft = x >= 16 && x < 112 && y >= 32 && y < 224;
        bool inRight = x >= 144 && x < 240 && y >= 32 && y < 224;
        uint8_t a = AlphaAt(*p, x, y);
        if (!inLeft && !inRight) {
          ASSERT_EQ(a, 0) << "paint outside the mask at " << x << "," << y;
        }
        if (inLeft && a == 255) ++leftPainted;
        if (inRight && a == 255) ++rightPainted;
      }
    }
    const int full = 96 * 192;
    bool wantLeft = !c.lock || c.lockX < 128, wantRight = !c.lock || c.lockX >= 128;
    EXPECT_EQ(leftPainted, wantLeft ? full : 0);
    EXPECT_EQ(rightPainted, wantRight ? full : 0);
    engine_->Destroy(p->gameObject());
    engine_->Frame(0.0);
  }
}

// The surface takes the drawing texture's size and pixels; the drawing
// texture is never written; broken sizes fall back with one error line.
TEST_F(PaintTest, SurfaceSizesFollowTheDrawingTexture) {
  struct Case {
    int w, h;
  } cases[] = {{512, 512}, {300, 200}, {1, 1}, {64, 1024}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    auto start = Texture::Create(c.w, c.h);
    start->Fill({1, 1, 1, 0});
    start->SetPixel(0, 0, {0.2f, 0.4f, 0.6f, 1});
    GameObject* g = engine_->CreateObject("P");
    auto* p = g->AddComponent<TouchPaint>();
    p->SetDrawingTexture(start);
    ASSERT_EQ(p->pixels().size(), static_cast<size_t>(c.w) * c.h * 4);
    EXPECT_EQ(p->texture()->Width(), c.w);
    EXPECT_EQ(p->texture()->Height(), c.h);
    EXPECT_NE(p->texture(), start);
    EXPECT_EQ(PixelAt(*p, 0, 0)[0], ColorChannelToByte(0.2f));
    EXPECT_EQ(PixelAt(*p, 0, 0)[3], 255);
    const std::vector<uint8_t> startBytes = start->GetPixelBytes();
    p->SetBrushSize(10);
    p->brushColor = {1, 0, 0, 1};
    p->StampAt({c.w * 0.5f, c.h * 0.5f});
    p->UpdateTexture();
    EXPECT_EQ(start->GetPixelBytes(), startBytes) << "the starting picture stays untouched";
    EXPECT_EQ(p->texture()->GetPixel(c.w / 2, c.h / 2).r, 1.0f);
  }
  LogCapture log;
  GameObject* g = engine_->CreateObject("Big");
  auto* p = g->AddComponent<TouchPaint>();
  p->SetDrawingTexture(Texture::Create(8192, 4));
  EXPECT_EQ(p->surfaceWidth(), 512);
  EXPECT_EQ(log.Count(LogLevel::Error), 1) << log.Text();
}

// Writing the buffer by hand, the needs-update flag and UpdateTexture hand
// the whole picture over; strokes hand over only their rows.
TEST_F(PaintTest, BufferWritesReachTheTexture) {
  TouchPaint* p = MakePaint(64, 64);
  auto& px = p->pixels();
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = 255, px[i + 1] = 255, px[i + 2] = 255, px[i + 3] = 0;
  }
  px[(10 * 64 + 5) * 4 + 3] = 255;
  p->textureNeedsUpdate = true;
  p->UpdateTexture();
  EXPECT_FALSE(p->textureNeedsUpdate);
  EXPECT_EQ(p->texture()->GetPixelBytes(), px);
  EXPECT_EQ(p->texture()->PendingUploadRows(), (RowRange{0, 64}));
  p->texture()->TakePendingUpload();
  p->SetBrushSize(6);
  p->StampAt({30, 40});
  p->UpdateTexture();
  EXPECT_EQ(p->texture()->PendingUploadRows(), (RowRange{37, 43}));
  EXPECT_EQ(p->texture()->GetPixelBytes(), p->pixels()) << "the buffer takes the stroke when asked for";
  EXPECT_EQ(PixelAt(*p, 30, 40)[3], 255);
  EXPECT_EQ(PixelAt(*p, 5, 10)[3], 255) << "the hand-written pixel stays";

  // Flagged writes reach the texture before the next stroke paints: the
  // stroke lands on them, and both are in the texture and the buffer.
  auto& again = p->pixels();
  again[(50 * 64 + 50) * 4 + 3] = 77;
  p->textureNeedsUpdate = true;
  p->StampAt({10, 10});
  p->UpdateTexture();
  EXPECT_EQ(p->pixels()[(50 * 64 + 50) * 4 + 3], 77);
  EXPECT_EQ(PixelAt(*p, 10, 10)[3], 255);
  EXPECT_EQ(p->texture()->GetPixelBytes(), p->pixels());

  // A rewrite in the middle of a stroke ends it: later stamps land on the
  // new picture, not on the one the stroke began on.
  p->Clear({1, 0, 0, 1});
  p->brushColor = {0, 0, 1, 0.5f};
  p->BeginStroke({20, 20});
  std::fill(px.begin(), px.end(), uint8_t{0});
  p->textureNeedsUpdate = true;
  p->UpdateTexture();
  EXPECT_FALSE(p->stroking());
  p->ContinueStroke({40, 20});
  const uint8_t* c = PixelAt(*p, 40, 20);
  EXPECT_EQ(c[0], 0) << "no red from the picture before the rewrite";
  EXPECT_EQ(c[2], 255);
  EXPECT_NEAR(c[3], 128, 1);

  // The texture holds the painting: one resized from outside comes back to
  // the surface's size from the buffer, with one error line.
  p->EndStroke();
  const std::vector<uint8_t> kept = p->pixels();
  LogCapture log;
  p->texture()->Resize(8, 8);
  p->StampAt({50, 50});
  EXPECT_EQ(log.Count(LogLevel::Error), 1) << log.Text();
  ASSERT_EQ(p->texture()->Width(), 64);
  EXPECT_EQ(p->texture()->GetPixelBytes(), p->pixels());
  EXPECT_EQ(std::memcmp(PixelAt(*p, 10, 10), &kept[(10 * 64 + 10) * 4], 4), 0);
  EXPECT_NE(std::memcmp(PixelAt(*p, 50, 50), &kept[(50 * 64 + 50) * 4], 4), 0);
}

TEST_F(PaintTest, UndoStepsBackStrokeByStroke) {
  TouchPaint* p = MakePaint(64, 64);
  p->SetBrushSize(8);
  p->Clear();
  auto blank = p->pixels();
  p->SetUndoEnabled(true);
  Stroke(*p, {10, 10}, {50, 10}, 5);
  auto one = p->pixels();
  Stroke(*p, {10, 40}, {50, 40}, 5);
  EXPECT_EQ(p->undoCount(), 2);
  EXPECT_TRUE(p->Undo());
  EXPECT_EQ(p->pixels(), one);
  EXPECT_TRUE(p->Undo());
  EXPECT_EQ(p->pixels(), blank);
  EXPECT_EQ(p->texture()->GetPixelBytes(), blank);
  EXPECT_FALSE(p->Undo());
  p->SetUndoEnabled(false);
  Stroke(*p, {10, 10}, {50, 10}, 5);
  EXPECT_EQ(p->undoCount(), 0);
  EXPECT_FALSE(p->Undo());
}

// The pointer paints through the object's rect (the rect maps onto the
// whole surface) only while drawing is enabled and only for strokes that
// begin on the rect.
TEST_F(PaintTest, PointerPaintsThroughTheRect) {
  ASSERT_TRUE(Load(R"({"objects": [{"name": "Canvas",
      "components": [{"type": "RectTransform"}, {"type": "Canvas", "referenceResolution": [1080, 1920]}],
      "children": [{"name": "Board", "components": [
        {"type": "RectTransform", "anchoredPosition": [0, 0], "sizeDelta": [512, 512]},
        {"type": "RawImage"},
        {"type": "TouchPaint", "width": 128, "height": 128, "brushSize": 8, "brushColor": "#FF0000FF"}]}]}]})"));
  auto* p = engine_->FindByPath("Canvas/Board")->GetComponent<TouchPaint>();
  ASSERT_NE(p, nullptr);
  p->InitializeEverything();
  EXPECT_EQ(engine_->FindByPath("Canvas/Board")->GetComponent<RawImage>()->texture(), p->texture());
  // Screen 1080x1920 = canvas units; the board spans x 284..796, y 704..1216.
  auto drag = [&](Vec2 a, Vec2 b) {
    ui::PointerDown(a);
    engine_->Frame(1.0 / 60);
    for (int i = 1; i <= 4; ++i) {
      ui::PointerMove({a.x + (b.x - a.x) * i / 4, a.y + (b.y - a.y) * i / 4});
      engine_->Frame(1.0 / 60);
    }
    ui::PointerUp(b);
    engine_->Frame(1.0 / 60);
  };
  drag({300, 960}, {780, 960});
  EXPECT_EQ(p->stampCount(), 0) << "drawing is off";
  p->SetDrawingEnabled(true);
  drag({100, 100}, {780, 960});
  EXPECT_EQ(p->stampCount(), 0) << "a stroke that begins off the board does not paint";
  drag({300, 960}, {780, 960});
  EXPECT_FALSE(p->stroking());
  // Surface row 64 from x 4 to x 124 (screen 300 -> 4, 780 -> 124).
  for (int x = 4; x <= 124; ++x) ASSERT_GT(p->texture()->GetPixel(x, 64).a, 0.5f) << x;
  EXPECT_EQ(p->texture()->GetPixel(64, 100).a, 0.0f);
  // A tap paints one dot.
  int64_t before = p->stampCount();
  ui::PointerDown({540, 1200});
  ui::PointerUp({540, 1200});
  engine_->Frame(1.0 / 60);
  EXPECT_EQ(p->stampCount(), before + 1);
  EXPECT_GT(p->texture()->GetPixel(64, 124).a, 0.5f);
}

}  // namespace
}  // namespace eng

namespace eng {
namespace {

// The demo scene, driven by the pointer like a child: a drag paints inside
// the cup only, a colour button changes the paint, Undo and Clear work.
TEST_F(PaintTest, DemoScenePaintsInsideTheCupOnly) {
  std::vector<std::unique_ptr<GameObject>> roots;
  RegisterRenderComponents();
  ASSERT_TRUE(BuildScene("paint-demo", roots));
  engine_->SetSceneNow("paint-demo", std::move(roots));
  ui::RefreshUi();
  engine_->Frame(1.0 / 60);
  auto* p = engine_->FindByPath("Canvas/Board/Surface")->GetComponent<TouchPaint>();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->surfaceWidth(), 512);
  p->Clear();
  engine_->Frame(1.0 / 60);
  auto center = [&](const std::string& path) {
    return engine_->FindByPath(path)->GetComponent<RectTransform>()->ScreenRect().center();
  };
  auto tap = [&](Vec2 at) {
    ui::PointerDown(at);
    engine_->Frame(1.0 / 60);
    ui::PointerUp(at);
    engine_->Frame(1.0 / 60);
  };
  tap(center("Canvas/Color4"));  // green
  // A fast horizontal drag right across the board, wider than the cup.
  Rect board = engine_->FindByPath("Canvas/Board")->GetComponent<RectTransform>()->ScreenRect();
  const float y = board.y + board.height * 0.5f;
  ui::PointerDown({board.x + 5, y});
  engine_->Frame(1.0 / 60);
  for (int i = 1; i <= 3; ++i) {
    ui::PointerMove({board.x + 5 + (board.width - 10) * i / 3.0f, y});
    engine_->Frame(1.0 / 60);
  }
  ui::PointerUp({board.xMax() - 5, y});
  engine_->Frame(1.0 / 60);

  TexturePtr mask = LoadPngTexture("paint_demo_mask");
  ASSERT_TRUE(mask);
  const TexturePtr& t = p->texture();
  int inside = 0;
  for (int sy = 0; sy < 512; ++sy) {
    for (int x = 0; x < 512; ++x) {
      Color c = t->GetPixel(x, sy);
      if (mask->GetPixel(x, sy).a == 0.0f) {
        ASSERT_EQ(c.a, 0.0f) << "paint outside the cup at " << x << "," << sy;
      } else if (c.a > 0.99f) {
        ++inside;
        ASSERT_NEAR(c.g, 0xA0 / 255.0f, 0.01f);  // #43A047
      }
    }
  }
  // Across the cup's width at mid height (about 380 of 512 pixels), the
  // brush's opaque core (about 24 of its 40 px) high, no holes.
  EXPECT_GT(inside, 360 * 22);
  for (int x = 100; x < 412; ++x) ASSERT_GT(t->GetPixel(x, 256).a, 0.99f) << x;

  tap(center("Canvas/Undo"));
  EXPECT_EQ(t->GetPixel(256, 256).a, 0.0f) << "undo took the stroke back";
  p->StampAt({256, 256});
  engine_->Frame(1.0 / 60);
  tap(center("Canvas/Clear"));
  EXPECT_EQ(t->GetPixel(256, 256).a, 0.0f);
}


// Whole strokes of several pointer samples, in every direction and across
// the surface's edges, over fresh, opaque (with black line art) and
// translucent pictures and one of a single opaque colour, under a soft or
// an open mask (whole chunks at full gate) and an area lock: every pixel
// must be what a plain per-pixel reference gives (the stroke's best
// coverage per pixel from the stamps the sampling lays, then the blend
// rule over the picture the stroke began on), and the texture must hold
// the buffer after the update. Widths that are no multiple of the row
// chunks put the last chunk of each row half outside.
TEST_P(PaintLevelTest, StrokesMatchAPlainReferencePerPixel) {
  enum Picture { kFresh, kOpaque, kTranslucent, kSolid };
  struct Case {
    int w, h;
    Picture picture;
    Color color;
    bool onBlack;
    float brush;
    std::vector<Vec2> path;  // one stroke per path; the second lays over the first
    std::vector<Vec2> second;
    bool openMask = false;  // the mask texture all opaque: only the lock gates
  };
  const Case cases[] = {
      {100, 70, kFresh, {0.9f, 0.2f, 0.3f, 1}, false, 48, {{-20, 35}, {30, 36}, {75, 30}, {130, 40}}, {{50, -10}, {52, 90}}},
      {97, 61, kOpaque, {0.1f, 0.7f, 0.2f, 1}, false, 30, {{90, 5}, {60, 20}, {20, 50}, {-3, 60}}, {{5, 5}, {95, 58}}},
      {133, 64, kTranslucent, {0.3f, 0.3f, 0.9f, 1}, true, 40, {{130, 32}, {70, 33}, {10, 31}}, {{60, 70}, {64, 30}, {70, -5}}},
      {64, 64, kOpaque, {1, 0.5f, 0, 0.6f}, true, 24, {{0, 0}, {20, 25}, {40, 40}, {64, 64}}, {{64, 0}, {0, 64}}},
      {160, 40, kTranslucent, {0.8f, 0.1f, 0.5f, 0.5f}, false, 48, {{10, 20}, {80, 21}, {150, 19}}, {{150, 30}, {10, 12}}},
      {200, 60, kFresh, {0.9f, 0.2f, 0.3f, 1}, false, 48, {{-10, 30}, {90, 31}, {210, 29}}, {{100, -5}, {104, 70}}, true},
      {200, 60, kSolid, {0.1f, 0.7f, 0.2f, 1}, false, 48, {{210, 30}, {110, 29}, {-10, 31}}, {{60, 70}, {66, -8}}, true},
      {130, 50, kOpaque, {1, 0.5f, 0, 0.6f}, true, 30, {{0, 25}, {60, 20}, {130, 30}}, {{40, 0}, {90, 50}}, true},
      {130, 50, kTranslucent, {0.3f, 0.3f, 0.9f, 1}, false, 40, {{130, 25}, {65, 26}, {0, 24}}, {{20, 50}, {110, 0}}, true},
  };
  uint32_t seed = 777;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 24;
  };
  auto div255 = [](int x) { return (x + 128 + ((x + 128) >> 8)) >> 8; };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " picture " << c.picture << " brush " << c.brush);
    // The stamp's coverage, from one lone stamp on a transparent surface.
    const int side = static_cast<int>(c.brush) + 8;
    TouchPaint* probe = MakePaint(side, side);
    probe->SetBrushSize(c.brush);
    probe->brushColor = {0.2f, 0.4f, 0.6f, 1};
    const Vec2 centre{side * 0.5f, side * 0.5f};
    probe->StampAt(centre);
    const int bw = static_cast<int>(std::lround(c.brush));
    const int ox = static_cast<int>(std::floor(centre.x - bw * 0.5f + 0.5f));
    const int oy = static_cast<int>(std::floor(centre.y - bw * 0.5f + 0.5f));
    std::vector<int> stamp(static_cast<size_t>(bw) * bw);
    for (int y = 0; y < bw; ++y)
      for (int x = 0; x < bw; ++x) stamp[static_cast<size_t>(y) * bw + x] = AlphaAt(*probe, ox + x, oy + y);

    // The picture, a soft mask, and a drawing mask whose transparent
    // column splits the surface; the lock starts left of it.
    const int w = c.w, h = c.h, split = w * 2 / 3;
    std::vector<uint8_t> picture(static_cast<size_t>(w) * h * 4), maskBytes(picture.size()), regions(picture.size());
    for (int i = 0; i < w * h; ++i) {
      uint8_t* px = &picture[static_cast<size_t>(i) * 4];
      const uint32_t r = next() % 8;
      if (c.picture == kFresh) {
        px[0] = px[1] = px[2] = 255, px[3] = 0;
      } else if (c.picture == kSolid) {
        px[0] = 50, px[1] = 150, px[2] = 230, px[3] = 255;
      } else {
        for (int k = 0; k < 3; ++k) px[k] = static_cast<uint8_t>(next());
        px[3] = c.picture == kOpaque ? 255 : r < 2 ? 0 : r < 4 ? 255 : static_cast<uint8_t>(next());
        if (r == 7) px[0] = px[1] = px[2] = 0, px[3] = 255;  // line art
      }
      const uint32_t m = next() % 5;
      maskBytes[static_cast<size_t>(i) * 4 + 3] = c.openMask ? 255 : m == 0 ? 0 : m < 3 ? 255 : static_cast<uint8_t>(next());
      regions[static_cast<size_t>(i) * 4 + 3] = i % w == split ? 0 : 255;
    }
    auto start = Texture::Create(w, h), mask = Texture::Create(w, h), drawing = Texture::Create(w, h);
    start->SetPixelBytes(picture);
    mask->SetPixelBytes(maskBytes);
    drawing->SetPixelBytes(regions);
    GameObject* g = engine_->CreateObject("P");
    auto* p = g->AddComponent<TouchPaint>();
    p->SetDrawingTexture(start);
    p->SetBitmapBrush(nullptr, BrushType::Default, false, c.onBlack, c.color, true, true, nullptr);
    p->SetBrushSize(c.brush);
    p->SetMaskTexture(mask);
    p->SetDrawingMask(drawing);
    p->SetMaskMode(PaintMaskMode::MaskTexture);
    p->CreateAreaLockMask(1, h / 2);

    const int cr = ColorChannelToByte(c.color.r), cg = ColorChannelToByte(c.color.g),
              cb = ColorChannelToByte(c.color.b), ca = ColorChannelToByte(c.color.a);
    const int col[3] = {cr, cg, cb};
    std::vector<uint8_t> want = picture;
    int general = 0;
    for (const std::vector<Vec2>* path : {&c.path, &c.second}) {
      // The stamps the sampling lays: the first at the first point, then
      // every spacing pixels along the path, the distance carried over
      // between samples (as the component walks it).
      const float spacing = std::max(1.0f, c.brush * p->brushSpacing);
      std::vector<Vec2> centres{path->front()};
      Vec2 last = path->front();
      float carry = 0;
      for (size_t i = 1; i < path->size(); ++i) {
        const Vec2 to = (*path)[i];
        const Vec2 d{to.x - last.x, to.y - last.y};
        const float len = std::sqrt(d.x * d.x + d.y * d.y);
        float t = spacing - carry;
        while (t <= len) {
          centres.push_back({last.x + d.x * (t / len), last.y + d.y * (t / len)});
          t += spacing;
        }
        carry = len - (t - spacing);
        last = to;
      }
      const int64_t stampsBefore = p->stampCount();
      p->BeginStroke(path->front());
      for (size_t i = 1; i < path->size(); ++i) p->ContinueStroke((*path)[i]);
      p->EndStroke();
      ASSERT_EQ(p->stampCount() - stampsBefore, static_cast<int64_t>(centres.size()));
      std::vector<int> raw(static_cast<size_t>(w) * h, 0);
      for (const Vec2& q : centres) {
        const int x0 = static_cast<int>(std::floor(q.x - bw * 0.5f + 0.5f));
        const int y0 = static_cast<int>(std::floor(q.y - bw * 0.5f + 0.5f));
        for (int y = std::max(0, y0); y < std::min(h, y0 + bw); ++y)
          for (int x = std::max(0, x0); x < std::min(w, x0 + bw); ++x) {
            int& v = raw[static_cast<size_t>(y) * w + x];
            v = std::max(v, stamp[static_cast<size_t>(y - y0) * bw + (x - x0)]);
          }
      }
      const std::vector<uint8_t> base = want;
      std::vector<int> cover(static_cast<size_t>(w) * h);
      for (int i = 0; i < w * h; ++i) {
        const uint8_t* s0 = &base[static_cast<size_t>(i) * 4];
        uint8_t* out = &want[static_cast<size_t>(i) * 4];
        const int lock = i % w < split ? 255 : 0;
        const int a = div255(div255(raw[static_cast<size_t>(i)] * ca) * (maskBytes[static_cast<size_t>(i) * 4 + 3] & lock));
        cover[static_cast<size_t>(i)] = a;
        const bool black = s0[3] == 255 && s0[0] == 0 && s0[1] == 0 && s0[2] == 0;
        if (a == 0 || (!c.onBlack && black)) continue;
        const int ws = s0[3] * (255 - a), wc = a * 255, sum = ws + wc;
        for (int k = 0; k < 3; ++k) out[k] = static_cast<uint8_t>((col[k] * wc + s0[k] * ws) / static_cast<double>(sum) + 0.5);
        out[3] = static_cast<uint8_t>(div255(sum));
      }
      // The buffer against the reference: exact, but for the division of a
      // translucent source under partial coverage, which may land a step
      // either way on a half; that pixel then stands in the reference as
      // the component has it, since the next stroke lays over it.
      for (int i = 0; i < w * h; ++i) {
        const uint8_t* s0 = &base[static_cast<size_t>(i) * 4];
        uint8_t* expect = &want[static_cast<size_t>(i) * 4];
        const uint8_t* got = &p->pixels()[static_cast<size_t>(i) * 4];
        const int a = cover[static_cast<size_t>(i)];
        const bool division = s0[3] > 0 && s0[3] < 255 && a > 0 && a < 255;
        for (int k = 0; k < 4; ++k) {
          if (division && k < 3) {
            ASSERT_NEAR(got[k], expect[k], 1) << "pixel " << i % w << "," << i / w << " channel " << k;
          } else {
            ASSERT_EQ(got[k], expect[k]) << "pixel " << i % w << "," << i / w << " channel " << k << " source "
                                         << int(s0[0]) << "," << int(s0[1]) << "," << int(s0[2]) << "," << int(s0[3]);
          }
        }
        if (division) {
          ++general;
          std::memcpy(expect, got, 4);
        }
      }
      p->UpdateTexture();
      ASSERT_EQ(p->texture()->GetPixelBytes(), p->pixels());
    }
    if (c.picture == kTranslucent) {
      EXPECT_GT(general, 20) << "translucent sources under partial coverage were met";
    }
    int painted = 0;
    for (int i = 0; i < w * h; ++i) painted += std::memcmp(&want[static_cast<size_t>(i) * 4], &picture[static_cast<size_t>(i) * 4], 4) != 0;
    EXPECT_GT(painted, w * h / 8);
    engine_->Destroy(g);
    engine_->Destroy(probe->gameObject());
    engine_->Frame(0.0);
  }
}

}  // namespace
}  // namespace eng
