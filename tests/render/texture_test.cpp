// Texture block access: orientation, refusals, change tracking for uploads.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "engine/core/log.h"
#include "engine/render/texture.h"

namespace eng {
namespace {

// A 3x2 texture whose every pixel has a distinct byte pattern: red = x,
// green = y (from the bottom), blue = 10 * x + y, alpha = 255 - x.
std::vector<uint8_t> CoordinateBytes(int w, int h) {
  std::vector<uint8_t> out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      out.insert(out.end(), {uint8_t(x), uint8_t(y), uint8_t(10 * x + y), uint8_t(255 - x)});
  return out;
}

TEST(TextureBlocks, ByteBlocksRunBottomRowFirstLeftToRight) {
  auto t = Texture::Create(3, 2);
  ASSERT_TRUE(t->SetPixelBytes(CoordinateBytes(3, 2)));
  // Element 0 of a full block is the lower-left pixel; element 3 starts the
  // second row from the bottom.
  struct Case {
    int x, y;
  } cases[] = {{0, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}};
  for (auto c : cases) {
    Color p = t->GetPixel(c.x, c.y);
    EXPECT_EQ(ColorChannelToByte(p.r), c.x) << c.x << "," << c.y;
    EXPECT_EQ(ColorChannelToByte(p.g), c.y) << c.x << "," << c.y;
    EXPECT_EQ(ColorChannelToByte(p.b), 10 * c.x + c.y);
    EXPECT_EQ(ColorChannelToByte(p.a), 255 - c.x);
  }
  // The memory layout behind Row() is top row first; Row(0) must still be
  // the bottom row.
  EXPECT_EQ(t->Row(0)[1], 0);
  EXPECT_EQ(t->Row(1)[1], 1);
  EXPECT_EQ(t->TopDownBytes()[1], 1);
}

TEST(TextureBlocks, SubBlocksReadAndWriteTheRightPixels) {
  auto t = Texture::Create(4, 3);
  ASSERT_TRUE(t->SetPixelBytes(CoordinateBytes(4, 3)));
  // A 2x2 block at (1, 1): bottom row (1,1),(2,1), then (1,2),(2,2).
  std::vector<uint8_t> block = t->GetPixelBytes(1, 1, 2, 2);
  ASSERT_EQ(block.size(), 16u);
  const int expect[4][2] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(block[i * 4 + 0], expect[i][0]) << i;
    EXPECT_EQ(block[i * 4 + 1], expect[i][1]) << i;
  }
  // Float write of a 2x1 block at (2, 0) touches only those two pixels.
  std::vector<Color> two = {{1, 0, 0, 1}, {0, 0, 1, 1}};
  ASSERT_TRUE(t->SetPixels(2, 0, 2, 1, two));
  EXPECT_EQ(t->GetPixel(2, 0), Color(1, 0, 0, 1));
  EXPECT_EQ(t->GetPixel(3, 0), Color(0, 0, 1, 1));
  EXPECT_EQ(ColorChannelToByte(t->GetPixel(1, 0).r), 1);  // neighbour untouched
  EXPECT_EQ(ColorChannelToByte(t->GetPixel(2, 1).g), 1);  // row above untouched
}

TEST(TextureBlocks, FloatBlocksRunBottomRowFirstAndRoundTrip) {
  auto t = Texture::Create(2, 3);
  std::vector<Color> in;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x) in.push_back({x / 255.0f, y / 255.0f, 0.5f, 1.0f});
  ASSERT_TRUE(t->SetPixels(in));
  std::vector<uint8_t> bytes = t->GetPixelBytes();
  // Element 2 (x=0, y=1) is the first pixel of the second row from the bottom.
  EXPECT_EQ(bytes[2 * 4 + 1], 1);
  EXPECT_EQ(bytes[5 * 4 + 0], 1);
  EXPECT_EQ(bytes[5 * 4 + 1], 2);
  EXPECT_EQ(bytes[0 * 4 + 2], 128);  // 0.5 rounds to 128
  // Every byte value survives byte -> float -> byte.
  auto all = Texture::Create(256, 1);
  std::vector<uint8_t> ramp;
  for (int i = 0; i < 256; ++i) ramp.insert(ramp.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i), uint8_t(i)});
  ASSERT_TRUE(all->SetPixelBytes(ramp));
  std::vector<Color> floats = all->GetPixels();
  ASSERT_TRUE(all->SetPixels(floats));
  EXPECT_EQ(all->GetPixelBytes(), ramp);
}

TEST(TextureBlocks, FloatWritesClampOutOfRangeChannels) {
  auto t = Texture::Create(1, 1);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float in;
    uint8_t out;
  } cases[] = {{-1.0f, 0}, {2.0f, 255}, {nan, 0}, {1.0f / 255.0f, 1}, {0.999f, 255}};
  for (auto c : cases) {
    ASSERT_TRUE(t->SetPixel(0, 0, {c.in, c.in, c.in, c.in}));
    EXPECT_EQ(t->GetPixelBytes()[0], c.out) << c.in;
  }
}

TEST(TextureBlocks, OutOfRangeBlocksAreRefusedAndNothingIsWritten) {
  auto t = Texture::Create(4, 4);
  t->Fill({0.2f, 0.4f, 0.6f, 0.8f});
  t->Apply();
  const std::vector<uint8_t> before = t->GetPixelBytes();
  struct Case {
    int x, y, w, h;
    size_t elements;  // list length handed in (pixels)
  } cases[] = {
      {3, 0, 2, 1, 2},             // runs off the right edge
      {0, 3, 1, 2, 2},             // runs off the top
      {-1, 0, 2, 2, 4},            // starts left of the texture
      {0, -1, 1, 1, 1},            // starts below
      {0, 0, -2, 1, 0},            // negative width
      {2147483600, 0, 100, 1, 100},  // x + w overflows int
      {0, 0, 2, 2, 3},             // list too short
      {0, 0, 2, 2, 5},             // list too long
  };
  for (auto c : cases) {
    LogCapture log;
    std::vector<Color> colors(c.elements, Color{1, 0, 0, 1});
    std::vector<uint8_t> bytes(c.elements * 4, 7);
    EXPECT_FALSE(t->SetPixels(c.x, c.y, c.w, c.h, colors));
    EXPECT_FALSE(t->SetPixelBytes(c.x, c.y, c.w, c.h, bytes));
    EXPECT_FALSE(t->GetPixels(c.x, c.y, c.w, c.h, std::span<Color>(colors)));
    EXPECT_EQ(log.Errors(), 3) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    EXPECT_TRUE(log.Contains("refused"));
    EXPECT_EQ(t->GetPixelBytes(), before);
  }
  EXPECT_TRUE(t->ChangedRows().Empty());  // a refused write marks no row for upload
}

TEST(TextureUploads, ApplyHandsOverOnlyTheChangedRows) {
  auto t = Texture::Create(8, 10);
  EXPECT_TRUE(t->PendingUploadRows().Empty());
  struct Step {
    int y, h;          // rows written before Apply
    RowRange pending;  // rows due for upload after Apply
  } steps[] = {{3, 2, {3, 5}}, {7, 1, {3, 8}}, {0, 1, {0, 8}}};
  for (auto s : steps) {
    std::vector<uint8_t> rows(static_cast<size_t>(8) * s.h * 4, 200);
    ASSERT_TRUE(t->SetPixelBytes(0, s.y, 8, s.h, rows));
    EXPECT_EQ(t->ChangedRows(), (RowRange{s.y, s.y + s.h}));
    uint64_t v = t->Version();
    t->Apply();
    EXPECT_GT(t->Version(), v);
    EXPECT_TRUE(t->ChangedRows().Empty());
    EXPECT_EQ(t->PendingUploadRows(), s.pending) << s.y;
  }
  EXPECT_EQ(t->TakePendingUpload(), (RowRange{0, 8}));
  EXPECT_TRUE(t->PendingUploadRows().Empty());
  // Apply with nothing changed hands over nothing; a refused write marks nothing.
  uint64_t v = t->Version();
  {
    LogCapture quiet;
    std::vector<uint8_t> px(4);
    t->SetPixelBytes(8, 0, 1, 1, px);
  }
  t->Apply();
  EXPECT_EQ(t->Version(), v);
  EXPECT_TRUE(t->PendingUploadRows().Empty());
}

TEST(TextureBasics, ResizeClearsAndRefusesEmptySizes) {
  auto t = Texture::Create(2, 2);
  t->Fill({1, 1, 1, 1});
  t->Resize(3, 5);
  EXPECT_EQ(t->Width(), 3);
  EXPECT_EQ(t->Height(), 5);
  EXPECT_EQ(t->GetPixel(2, 4), Color(0, 0, 0, 0));
  LogCapture log;
  auto z = Texture::Create(0, -3);
  EXPECT_EQ(z->Width(), 1);
  EXPECT_EQ(z->Height(), 1);
  EXPECT_EQ(log.Errors(), 2);
}

TEST(TextureBasics, BilinearSampleBlendsNeighbours) {
  auto t = Texture::Create(2, 1);
  std::vector<uint8_t> px = {0, 0, 0, 255, 255, 255, 255, 255};
  t->SetPixelBytes(px);
  struct Case {
    float u, expect;
  } cases[] = {{0.0f, 0.0f}, {0.25f, 0.0f}, {0.5f, 0.5f}, {0.75f, 1.0f}, {1.0f, 1.0f}};
  for (auto c : cases) EXPECT_NEAR(t->GetPixelBilinear(c.u, 0.5f).r, c.expect, 1e-5f) << c.u;
}

}  // namespace
}  // namespace eng
