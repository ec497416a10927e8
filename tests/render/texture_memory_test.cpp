// Where texture pixels live: static art that gives up its CPU copy once the
// software device holds it, and alpha-only glyph pages. Either way every
// read and every draw gives the pixels an ordinary RGBA texture gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/render_device.h"
#include "engine/render/texture.h"
#include "engine/ui/draw_list.h"

namespace eng {
namespace {

// Big enough for the device's baked tinted copy (64 x 64 texels and up).
constexpr int kW = 72, kH = 64, kDW = 200, kDH = 160;

// Translucent, ragged art: every channel varies, a quarter is transparent.
std::vector<uint8_t> Art() {
  std::vector<uint8_t> px;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool hole = (x / 9 + y / 7) % 4 == 0;
      px.insert(px.end(), {uint8_t(x * 3), uint8_t(y * 4), uint8_t(x * y), uint8_t(hole ? 0 : 60 + (x + 2 * y) % 196)});
    }
  return px;
}

// The same alpha as white texels: what a glyph page used to hold.
std::vector<uint8_t> WhiteOf(const std::vector<uint8_t>& px) {
  std::vector<uint8_t> out(px.size(), 255);
  for (size_t i = 3; i < px.size(); i += 4) out[i] = px[i];
  return out;
}

TexturePtr Made(const std::vector<uint8_t>& rgba, TextureFormat format = TextureFormat::Rgba8) {
  auto t = Texture::Create(kW, kH, FilterMode::Bilinear, format);
  EXPECT_TRUE(t->SetPixelBytes(rgba));
  t->Apply();
  return t;
}

// The ways the software device draws a picture: 1:1 blended, scaled (our
// sampler), rotated and flipped, tinted 1:1 (our blend), tinted and turned
// a quarter (SDL's copy of its baked tinted picture) and a part of it
// tinted.
struct Draw {
  const char* what;
  float cx, cy, w, h, degrees;
  uint8_t r, g, b, a;
  float u0 = 0, u1 = 1;
};
const Draw kDraws[] = {
    {"1:1", 60, 50, kW, kH, 0, 255, 255, 255, 255},
    {"scaled", 100, 80, kW * 1.7f, kH * 1.3f, 0, 255, 255, 255, 255},
    {"rotated", 110, 70, kW, kH, 23, 255, 255, 255, 200},
    {"flipped and turned", 90, 90, -kW * 0.8f, kH, 140, 255, 255, 255, 255},
    {"tinted", 80, 60, kW, kH, 0, 200, 120, 40, 180},
    {"tinted quarter turn", 90, 80, kW, kH, 90, 200, 120, 40, 180},
    {"tinted part", 80, 60, kW / 2.0f, kH, 0, 90, 255, 160, 255, 0.25f, 0.75f},
};

// The quad of `d`: corners bottom-left, bottom-right, top-right, top-left
// of the picture in y-down pixels (SDL's v runs from the top row).
void QuadOf(const Draw& d, DeviceVertex q[4]) {
  const double rad = d.degrees * 3.14159265358979323846 / 180.0, cs = std::cos(rad), sn = std::sin(rad);
  const float hx = d.w / 2, hy = d.h / 2;
  const float corner[4][2] = {{-hx, hy}, {hx, hy}, {hx, -hy}, {-hx, -hy}};
  const float uv[4][2] = {{d.u0, 1}, {d.u1, 1}, {d.u1, 0}, {d.u0, 0}};
  for (int k = 0; k < 4; ++k) {
    q[k].x = static_cast<float>(d.cx + corner[k][0] * cs - corner[k][1] * sn);
    q[k].y = static_cast<float>(d.cy + corner[k][0] * sn + corner[k][1] * cs);
    q[k].r = d.r;
    q[k].g = d.g;
    q[k].b = d.b;
    q[k].a = d.a;
    q[k].u = uv[k][0];
    q[k].v = uv[k][1];
  }
}

std::vector<uint8_t> Drawn(RenderDevice& device, Texture& t, const Draw& d) {
  device.Fill(Color{0.1f, 0.5f, 0.3f, 1.0f}, nullptr);
  DeviceVertex q[4];
  QuadOf(d, q);
  device.DrawQuads(&t, q, 1);
  Texture shot(1, 1);
  EXPECT_TRUE(device.ReadPixels(shot));
  return shot.GetPixelBytes();
}

TEST(TextureMemory, ReleasedArtReadsAndDrawsTheSamePixels) {
  std::unique_ptr<RenderDevice> device = CreateSdlOffscreenDevice(kDW, kDH);
  ASSERT_TRUE(device);
  const std::vector<uint8_t> art = Art();
  TexturePtr plain = Made(art);
  TexturePtr released = Made(art);
  released->SetReleasable(true);
  const int64_t cpuBefore = TextureMemoryNow().rgbaBytes;
  for (const Draw& d : kDraws) {
    const std::vector<uint8_t> want = Drawn(*device, *plain, d);
    EXPECT_EQ(Drawn(*device, *released, d), want) << d.what;
    EXPECT_TRUE(released->CpuCopyReleased()) << d.what;
    EXPECT_EQ(released->CpuBytes(), 0u) << d.what;
  }
  EXPECT_EQ(TextureMemoryNow().rgbaBytes, cpuBefore - int64_t{kW} * kH * 4) << "the tally follows the release";
  EXPECT_GE(TextureMemoryNow().releasedBytes, int64_t{kW} * kH * 4);
  EXPECT_FALSE(plain->CpuCopyReleased()) << "only art marked releasable lets its copy go";

  // Reads come from the device's copy, which stays the only one.
  EXPECT_EQ(released->GetPixelBytes(), art);
  EXPECT_EQ(released->GetPixel(5, 9).a, plain->GetPixel(5, 9).a);
  EXPECT_EQ(released->GetPixelBilinear(0.31f, 0.77f).r, plain->GetPixelBilinear(0.31f, 0.77f).r);
  EXPECT_TRUE(released->CpuCopyReleased());

  // A write brings the CPU copy back first: the rest of the picture stays.
  const Color red{1, 0, 0, 1};
  ASSERT_TRUE(released->SetPixel(3, 4, red));
  ASSERT_TRUE(plain->SetPixel(3, 4, red));
  EXPECT_FALSE(released->CpuCopyReleased());
  EXPECT_EQ(released->GetPixelBytes(), plain->GetPixelBytes());
  released->Apply();
  plain->Apply();
  for (const Draw& d : kDraws) EXPECT_EQ(Drawn(*device, *released, d), Drawn(*device, *plain, d)) << d.what << " after a write";
  EXPECT_TRUE(released->CpuCopyReleased()) << "released again once uploaded";
}

TEST(TextureMemory, ReleasedPixelsOutliveTheirDevice) {
  const std::vector<uint8_t> art = Art();
  TexturePtr t = Made(art);
  t->SetReleasable(true);
  std::unique_ptr<RenderDevice> a = CreateSdlOffscreenDevice(kDW, kDH);
  ASSERT_TRUE(a);
  const std::vector<uint8_t> want = Drawn(*a, *t, kDraws[2]);
  ASSERT_TRUE(t->CpuCopyReleased());
  // A resized offscreen device drops every SDL texture: the pixels come back.
  a->Resize(kDW, kDH);
  EXPECT_FALSE(t->CpuCopyReleased());
  EXPECT_EQ(t->GetPixelBytes(), art);
  EXPECT_EQ(Drawn(*a, *t, kDraws[2]), want);
  // Drawn on a second device, then both go.
  std::unique_ptr<RenderDevice> b = CreateSdlOffscreenDevice(kDW, kDH);
  ASSERT_TRUE(b);
  EXPECT_EQ(Drawn(*b, *t, kDraws[2]), want) << "moved from one device to another";
  a.reset();
  b.reset();
  EXPECT_FALSE(t->CpuCopyReleased());
  EXPECT_EQ(t->GetPixelBytes(), art);
  // A resize drops released pixels without bringing them back.
  std::unique_ptr<RenderDevice> c = CreateSdlOffscreenDevice(kDW, kDH);
  Drawn(*c, *t, kDraws[0]);
  ASSERT_TRUE(t->CpuCopyReleased());
  t->Resize(4, 4);
  EXPECT_FALSE(t->CpuCopyReleased());
  EXPECT_EQ(t->GetPixelBytes(), std::vector<uint8_t>(4 * 4 * 4, 0));
}

TEST(TextureMemory, AlphaPagesReadAndDrawAsWhiteRgba) {
  const std::vector<uint8_t> white = WhiteOf(Art());
  TexturePtr rgba = Made(white);
  const int64_t alphaBefore = TextureMemoryNow().alphaBytes;
  TexturePtr page = Made(white, TextureFormat::Alpha8);  // SetPixelBytes keeps the alpha
  EXPECT_EQ(TextureMemoryNow().alphaBytes - alphaBefore, int64_t{kW} * kH) << "one byte a texel";
  EXPECT_EQ(page->CpuBytes(), size_t{kW} * kH);
  EXPECT_EQ(page->GetPixelBytes(), white);
  EXPECT_EQ(page->GetPixels(), rgba->GetPixels());
  for (float u : {0.0f, 0.13f, 0.5f, 0.91f})
    for (float v : {0.07f, 0.66f, 1.0f}) {
      const Color a = page->GetPixelBilinear(u, v), b = rgba->GetPixelBilinear(u, v);
      EXPECT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a) << u << ", " << v;
    }
  // One-byte writes, and refusals as for any block.
  TexturePtr byAlpha = Texture::Create(kW, kH, FilterMode::Bilinear, TextureFormat::Alpha8);
  std::vector<uint8_t> alpha;
  for (size_t i = 3; i < white.size(); i += 4) alpha.push_back(white[i]);
  ASSERT_TRUE(byAlpha->SetAlphaBytes(0, 0, kW, kH, alpha));
  EXPECT_EQ(byAlpha->GetPixelBytes(), white);
  EXPECT_FALSE(byAlpha->SetAlphaBytes(kW - 1, 0, 2, 1, std::vector<uint8_t>(2, 9))) << "outside";
  EXPECT_FALSE(rgba->SetAlphaBytes(0, 0, 1, 1, std::vector<uint8_t>(1, 9))) << "an RGBA texture";
  EXPECT_EQ(rgba->GetPixelBytes(), white);

  std::unique_ptr<RenderDevice> device = CreateSdlOffscreenDevice(kDW, kDH);
  ASSERT_TRUE(device);
  for (const Draw& d : kDraws) EXPECT_EQ(Drawn(*device, *page, d), Drawn(*device, *rgba, d)) << d.what;
  page->SetReleasable(true);
  Drawn(*device, *page, kDraws[0]);
  EXPECT_FALSE(page->CpuCopyReleased()) << "a page keeps its one-byte copy: glyphs are added to it";

  // The UI rasteriser, plain and tinted, with the page as a picture and as a mask.
  for (const Color& tint : {Color{1, 1, 1, 1}, Color{0.8f, 0.2f, 0.4f, 0.7f}}) {
    auto batch = [&](const TexturePtr& pic, const TexturePtr& mask) {
      UiDrawBatch b;
      b.texture = pic;
      const Vec2 p[4] = {{10, 12}, {150, 30}, {130, 140}, {-10, 122}};  // a turned, stretched quad
      const Vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      for (int k : {0, 1, 2, 0, 2, 3}) b.vertices.push_back({p[k], uv[k], tint});
      if (mask) b.masks.push_back({mask, Affine2{1.0f / 120, 0.01f, 0, 1.0f / 100, 0.05f, -0.1f}});
      return b;
    };
    for (bool masked : {false, true}) {
      Texture a(kDW, kDH), b(kDW, kDH);
      a.Fill(Color{0.2f, 0.3f, 0.9f, 0.5f});
      b.Fill(Color{0.2f, 0.3f, 0.9f, 0.5f});
      ui::RasterizeBatch(batch(masked ? rgba : page, masked ? page : nullptr), a);
      ui::RasterizeBatch(batch(rgba, masked ? rgba : nullptr), b);
      EXPECT_EQ(a.GetPixelBytes(), b.GetPixelBytes()) << (masked ? "as a mask" : "as a picture") << ", tint " << tint.r;
    }
  }
}

}  // namespace
}  // namespace eng
