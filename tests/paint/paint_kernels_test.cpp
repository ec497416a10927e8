// The painting kernel tables: every table this machine runs (SSE2, AVX2;
// NEON on arm64, under qemu here) gives the portable table's bytes, kernel
// by kernel on random rows and over whole strokes through TouchPaint.
#include "engine/paint/paint_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/paint/register.h"
#include "engine/paint/touch_paint.h"
#include "engine/ui/register.h"

namespace eng {
namespace {

using paint::PaintKernels;

// The tables to hold against the portable one: every level but portable
// that this machine runs (on an x86 machine without AVX2, sse2 only).
std::vector<const PaintKernels*> VectorTables() {
  std::vector<const PaintKernels*> out;
  for (SimdLevel l : {SimdLevel::Sse2, SimdLevel::Avx2, SimdLevel::Neon}) {
    if (!SimdSupported(l)) continue;
    const PaintKernels& k = paint::PaintKernelsFor(l);
    EXPECT_EQ(k.level, l) << "the table for " << SimdName(l);
    out.push_back(&k);
  }
  return out;
}

struct Rng {
  uint32_t s;
  uint32_t Next() {
    s = s * 1664525u + 1013904223u;
    return s >> 24;
  }
};

// A pixel of one of the kinds the blend treats apart: transparent, opaque,
// opaque black (line art), translucent; rows mostly of one kind, so that
// each vector path takes whole groups as well as mixed ones.
void RandomPixel(Rng& rng, int kind, uint8_t* px) {
  for (int k = 0; k < 3; ++k) px[k] = static_cast<uint8_t>(rng.Next());
  px[3] = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<uint8_t>(rng.Next());
  if (kind == 2) px[0] = px[1] = px[2] = 0, px[3] = 255;
}

TEST(PaintKernelsTest, ThePortableTableIsThereAndTheActiveOneFollowsTheLevel) {
  EXPECT_EQ(paint::PaintKernelsPortable().level, SimdLevel::Portable);
  {
    ScopedSimdLevel portable(SimdLevel::Portable);
    EXPECT_EQ(&paint::PaintKernelsActive(), &paint::PaintKernelsPortable());
  }
  EXPECT_EQ(paint::PaintKernelsActive().level, SimdActive());
  // (SLUSH_SIMD may have lowered the run's level: the best is set here.)
  ScopedSimdLevel best(SimdBest());
  EXPECT_EQ(paint::PaintKernelsActive().level, SimdBest()) << "the best level has a painting table";
}

// compositeRow over rows of every length up to a few groups of eight plus
// a tail, random sources, coverage and gate (0, 255 and between), for
// every blending: byte-equal to portable, into a copy of the row (as from
// the stroke's copy of the picture to the texture) and in place.
TEST(PaintKernelsTest, CompositeRowGivesThePortableBytes) {
  const PaintKernels& ref = paint::PaintKernelsPortable();
  const auto tables = VectorTables();
  const paint::PaintColor colours[] = {
      {230, 51, 77, 255, false, true},  {230, 51, 77, 255, false, false}, {26, 179, 51, 128, false, true},
      {255, 255, 255, 1, false, false}, {0, 0, 0, 255, false, false},     {128, 26, 230, 255, true, true},
      {128, 26, 230, 64, true, false},  {255, 255, 255, 255, true, true},
  };
  Rng rng{99};
  int compared = 0;
  for (const paint::PaintColor& c : colours) {
    for (int n = 0; n <= 70; ++n) {
      for (int mix = 0; mix < 6; ++mix) {
        SCOPED_TRACE(testing::Message() << "colour " << c.r << "," << c.g << "," << c.b << "," << c.a << " additive "
                                        << c.additive << " onBlack " << c.onBlack << " n " << n << " mix " << mix);
        std::vector<uint8_t> base(static_cast<size_t>(n) * 4 + 4), raw(n + 1), gate(n + 1);
        for (int i = 0; i < n; ++i) {
          // mix 0..3: rows of one kind; 4, 5: every kind.
          const int kind = mix < 4 ? mix : static_cast<int>(rng.Next() % 4);
          RandomPixel(rng, kind, &base[static_cast<size_t>(i) * 4]);
          const uint32_t r = rng.Next() % 4, g = rng.Next() % 4;
          raw[i] = r == 0 ? 0 : r == 1 ? 255 : static_cast<uint8_t>(rng.Next());
          gate[i] = mix == 5 ? 255 : g == 0 ? 0 : g == 1 ? 255 : static_cast<uint8_t>(rng.Next());
        }
        // Where the coverage is 0 the row already holds its source (a kernel
        // may leave those pixels unwritten), so the other row starts as a copy.
        std::vector<uint8_t> want = base, wantInPlace = base;
        ref.compositeRow(base.data(), raw.data(), gate.data(), want.data(), n, c);
        ref.compositeRow(wantInPlace.data(), raw.data(), gate.data(), wantInPlace.data(), n, c);
        for (const PaintKernels* k : tables) {
          SCOPED_TRACE(SimdName(k->level));
          std::vector<uint8_t> got = base, inPlace = base;
          k->compositeRow(base.data(), raw.data(), gate.data(), got.data(), n, c);
          k->compositeRow(inPlace.data(), raw.data(), gate.data(), inPlace.data(), n, c);
          ASSERT_EQ(got, want);
          ASSERT_EQ(inPlace, wantInPlace);
          ++compared;
        }
      }
    }
  }
  if (!tables.empty()) {
    EXPECT_GT(compared, 1000);
  }
}

// The stamp kernels: a row of a batch of stamps (maxStampsRow) and the
// scratch (scatterStamps), for stamps hanging over either end of the row,
// brushes narrower and wider than a block, and full runs.
TEST(PaintKernelsTest, StampKernelsGiveThePortableBytes) {
  const PaintKernels& ref = paint::PaintKernelsPortable();
  const auto tables = VectorTables();
  constexpr int kPad = 64;
  Rng rng{5};
  for (int bw : {1, 5, 16, 33, 70, 130}) {
    for (int w : {7, 64, 100, 257}) {
      SCOPED_TRACE(testing::Message() << "brush " << bw << " row " << w);
      const int bh = 3, stride = kPad + ((bw + 15) & ~15) + kPad;
      std::vector<uint8_t> stamp(static_cast<size_t>(stride) * bh, 0);
      for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x) {
          const uint32_t r = rng.Next() % 3;
          stamp[static_cast<size_t>(y) * stride + kPad + x] = r == 0 ? 255 : static_cast<uint8_t>(rng.Next());
        }
      // Stamps sorted by x0, from past the left end to past the right one.
      std::vector<paint::StampOrigin> q;
      for (int x0 = -bw + 1; x0 < w; x0 += 1 + static_cast<int>(rng.Next() % 9)) q.push_back({x0, static_cast<int>(rng.Next() % 3) - 1});
      const int n = static_cast<int>(q.size());
      std::vector<uint8_t> start(static_cast<size_t>(w) + 32);
      for (uint8_t& b : start) b = rng.Next() % 2 ? 0 : static_cast<uint8_t>(rng.Next());
      for (int y = -1; y <= bh; ++y) {
        // The row's longest run of full coverage (which the caller finds
        // from the stamps' own full runs; a kernel may set it without
        // reading the stamps).
        std::vector<int> cover(static_cast<size_t>(w), 0);
        for (const paint::StampOrigin& s : q) {
          if (y - s.y0 < 0 || y - s.y0 >= bh) continue;
          for (int x = std::max(0, s.x0); x < std::min(w, s.x0 + bw); ++x)
            cover[x] = std::max<int>(cover[x], stamp[static_cast<size_t>(y - s.y0) * stride + kPad + x - s.x0]);
        }
        int f0 = 0, f1 = 0;
        for (int x = 0; x < w;) {
          int e = x;
          while (e < w && cover[e] == 255) ++e;
          if (e - x > f1 - f0) f0 = x, f1 = e;
          x = std::max(e, x + 1);
        }
        paint::StampBatchRow row{};
        row.xs = 0;
        row.xe = w;
        row.y = y;
        row.f0 = f0;
        row.f1 = f1;
        row.bw = bw;
        row.bh = bh;
        row.stride = stride;
        row.stamp = stamp.data() + kPad;
        std::vector<uint8_t> want = start;
        row.raw = want.data();
        ref.maxStampsRow(row, q.data(), n);
        for (const PaintKernels* k : tables) {
          SCOPED_TRACE(SimdName(k->level));
          std::vector<uint8_t> got = start;
          row.raw = got.data();
          k->maxStampsRow(row, q.data(), n);
          ASSERT_EQ(got, want) << "row " << y;
        }
      }
      // One stamp row's non-zero span into the scratch (32-byte aligned at
      // x = 0, with a stamp's blocks of room either side).
      const int sy = 1;
      const uint8_t* srow = stamp.data() + static_cast<size_t>(sy) * stride + kPad;
      int sx0 = 0, sx1 = bw;
      while (sx0 < sx1 && srow[sx0] == 0) ++sx0;
      while (sx1 > sx0 && srow[sx1 - 1] == 0) --sx1;
      if (sx1 <= sx0) continue;
      const size_t margin = static_cast<size_t>((bw + 63 + 31) & ~31);
      auto scatter = [&](const PaintKernels& k) {
        std::vector<uint8_t> acc(margin * 2 + static_cast<size_t>((w + 31) & ~31) + 64, 0);
        uint8_t* at = acc.data() + margin;
        at += (32 - reinterpret_cast<uintptr_t>(at) % 32) % 32;
        k.scatterStamps(at, srow, sx0, sx1 - sx0, q.data(), n, w);
        return std::vector<uint8_t>(at - margin + 32, at + ((w + 31) & ~31) + 32);
      };
      const std::vector<uint8_t> want = scatter(ref);
      for (const PaintKernels* k : tables) {
        SCOPED_TRACE(SimdName(k->level));
        ASSERT_EQ(scatter(*k), want);
      }
    }
  }
}

class PaintTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterUiComponents();
    RegisterPaintComponents();
    engine_ = std::make_unique<Engine>();
  }
  void TearDown() override {
    engine_->Shutdown();
    engine_.reset();
  }
  std::unique_ptr<Engine> engine_;
};

// One painting session: strokes of several pointer samples in every
// direction and over the edges, over a picture with every kind of pixel,
// with the cup's settings (mask, area lock, no drawing on black) and
// others (translucent colour, additive, a pattern, a hard brush, no mask);
// `switchTo` lowers the level in the middle of each stroke (the stroke
// keeps the table it began with).
std::vector<uint8_t> PaintSession(Engine& engine, int w, int h, bool cupLike, SimdLevel switchTo) {
  Rng rng{static_cast<uint32_t>(w * 31 + h)};
  std::vector<uint8_t> picture(static_cast<size_t>(w) * h * 4), maskBytes(picture.size());
  for (int i = 0; i < w * h; ++i) {
    const int row = i / w;
    RandomPixel(rng, row % 5 < 4 ? row % 5 : static_cast<int>(rng.Next() % 4), &picture[static_cast<size_t>(i) * 4]);
    const uint32_t m = rng.Next() % 5;
    maskBytes[static_cast<size_t>(i) * 4 + 3] = i % w > w / 2 ? 255 : m == 0 ? 0 : m < 3 ? 255 : static_cast<uint8_t>(rng.Next());
  }
  auto start = Texture::Create(w, h), mask = Texture::Create(w, h);
  start->SetPixelBytes(picture);
  mask->SetPixelBytes(maskBytes);
  GameObject* g = engine.CreateObject("P");
  auto* p = g->AddComponent<TouchPaint>();
  p->SetDrawingTexture(start);
  auto pattern = Texture::Create(5, 3);
  pattern->Fill({0.5f, 1, 0.25f, 1});
  struct Brush {
    Color color;
    bool additive, onBlack, lock, hard, pattern;
    float size;
  };
  const Brush brushes[] = {
      {{0.9f, 0.2f, 0.3f, 1}, false, false, true, false, false, 34},
      {{0.1f, 0.7f, 0.2f, 0.5f}, false, true, false, false, false, 48},
      {{0.3f, 0.3f, 0.9f, 1}, false, true, false, true, false, 20},
      {{0.5f, 0.1f, 0.9f, 0.7f}, true, false, false, false, false, 40},
      {{1, 1, 1, 1}, false, false, true, false, true, 30},
  };
  for (const Brush& br : brushes) {
    p->SetBitmapBrush(nullptr, BrushType::Default, br.additive, br.onBlack, br.color, br.lock, !br.hard,
                      br.pattern ? pattern : nullptr);
    p->SetBrushSize(br.size);
    if (cupLike) {
      p->SetMaskTexture(mask);
      p->SetDrawingMask(mask);
      p->SetMaskMode(PaintMaskMode::MaskTexture);
      if (br.lock) p->CreateAreaLockMask(w - 3, h / 2);
    } else {
      p->SetMaskMode(PaintMaskMode::None);
    }
    // Paths: across, back diagonally over the edges, and a slow scribble.
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    const std::vector<Vec2> paths[] = {
        {{-10, fh * 0.5f}, {fw * 0.4f, fh * 0.55f}, {fw + 12, fh * 0.45f}},
        {{fw * 0.9f, fh + 5}, {fw * 0.5f, fh * 0.3f}, {-8, -6}},
        {{fw * 0.3f, fh * 0.2f}, {fw * 0.32f, fh * 0.25f}, {fw * 0.36f, fh * 0.27f}, {fw * 0.7f, fh * 0.8f}},
    };
    for (const auto& path : paths) {
      ScopedSimdLevel level(SimdActive());  // restores the level after the stroke
      p->BeginStroke(path[0]);
      for (size_t i = 1; i < path.size(); ++i) {
        if (i == 2) SetSimdLevelForTests(switchTo);
        p->ContinueStroke(path[i]);
      }
      p->EndStroke();
    }
  }
  p->UpdateTexture();
  EXPECT_EQ(p->texture()->GetPixelBytes(), p->pixels()) << "the texture holds the buffer";
  std::vector<uint8_t> out = p->pixels();
  engine.Destroy(g);
  engine.Frame(0.0);
  return out;
}

// Whole painting sessions with each table against the portable one, on
// surfaces whose rows end inside a chunk and on the cup's 512 x 512: the
// same bytes. A stroke that began on one table ends on it even when the
// level drops in its middle (the AVX2 row leaves chunks only it reads).
TEST_F(PaintTablesTest, EveryTablePaintsThePortableBytes) {
  const struct {
    int w, h;
    bool cupLike;
  } cases[] = {{100, 70, true}, {97, 61, false}, {333, 45, true}, {512, 512, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.cupLike ? " mask and lock" : " no mask"));
    std::vector<uint8_t> want;
    {
      ScopedSimdLevel portable(SimdLevel::Portable);
      want = PaintSession(*engine_, c.w, c.h, c.cupLike, SimdLevel::Portable);
    }
    for (SimdLevel l : {SimdLevel::Sse2, SimdLevel::Avx2, SimdLevel::Neon}) {
      if (!SimdSupported(l)) continue;
      SCOPED_TRACE(SimdName(l));
      ScopedSimdLevel level(l);
      EXPECT_TRUE(PaintSession(*engine_, c.w, c.h, c.cupLike, l) == want);
      EXPECT_TRUE(PaintSession(*engine_, c.w, c.h, c.cupLike, SimdLevel::Portable) == want)
          << "with the level lowered to portable mid-stroke";
    }
  }
}

}  // namespace
}  // namespace eng
