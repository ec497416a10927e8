// Blended 1:1 copies on the software device's output (our four-at-a-time
// blend) against the same copies into a render target (SDL's own blitter):
// translucent and opaque pictures, faded and tinted, at fractional corners,
// partly off the output and under a clip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/render/render_device.h"
#include "engine/render/texture.h"
#include "tests/support/simd_levels.h"

namespace eng {
namespace {

constexpr int kW = 64, kH = 48;

// Every texel different; alpha runs through 0, partial and 255.
TexturePtr Picture(int w, int h, bool opaque) {
  auto t = Texture::Create(w, h);
  std::vector<uint8_t> p(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* q = &p[(static_cast<size_t>(y) * w + x) * 4];
      q[0] = static_cast<uint8_t>(x * 255 / (w - 1));
      q[1] = static_cast<uint8_t>(y * 255 / (h - 1));
      q[2] = static_cast<uint8_t>((x * 7 + y * 13) % 256);
      q[3] = opaque ? 255 : static_cast<uint8_t>((x * 29 + y * 17) % 7 == 0 ? 0 : (x * 37 + y * 11) % 256);
    }
  t->SetPixelBytes(std::span<const uint8_t>(p));
  t->Apply();
  return t;
}

struct Case {
  const char* what;
  bool opaque;
  uint8_t mod[4];
  float x, y;  // the quad's top-left corner, y down
  bool clipped;
};

// The output after a background and the copy, drawn on the output or into a
// render target of the same size.
std::vector<uint8_t> Draw(RenderDevice& device, Texture& tex, const Case& k, bool intoTarget) {
  if (intoTarget) {
    EXPECT_TRUE(device.PushTarget(kW, kH));
  }
  device.SetClip(nullptr);
  device.Fill({0.3f, 0.5f, 0.7f, 1.0f}, nullptr);
  const DeviceRect clip{9, 7, 30, 25};
  device.SetClip(k.clipped ? &clip : nullptr);
  const float w = static_cast<float>(tex.Width()), h = static_cast<float>(tex.Height());
  auto at = [&](float x, float y, float u, float v) {
    DeviceVertex d{};
    d.x = k.x + x;
    d.y = k.y + y;
    d.r = k.mod[0];
    d.g = k.mod[1];
    d.b = k.mod[2];
    d.a = k.mod[3];
    d.u = u;
    d.v = v;
    return d;
  };
  // Bottom-left, bottom-right, top-right, top-left (v = 0 at the top row).
  const DeviceVertex quad[4] = {at(0, h, 0, 1), at(w, h, 1, 1), at(w, 0, 1, 0), at(0, 0, 0, 0)};
  device.DrawQuads(&tex, quad, 1);
  device.SetClip(nullptr);
  Texture shot(1, 1);
  EXPECT_TRUE(device.ReadPixels(shot));
  if (intoTarget) device.PopTarget();
  return {shot.TopDownBytes(), shot.TopDownBytes() + static_cast<size_t>(kW) * kH * 4};
}

TEST(BlendCopy, OutputMatchesSdlsOwnBlit) {
  std::unique_ptr<RenderDevice> device = CreateSdlOffscreenDevice(kW, kH);
  ASSERT_TRUE(device);
  const Case cases[] = {
      {"translucent picture", false, {255, 255, 255, 255}, 5, 4, false},
      {"opaque picture faded", true, {255, 255, 255, 128}, 3.6f, 2.3f, false},
      {"translucent, tinted and faded", false, {200, 90, 255, 170}, -7.5f, -3.2f, false},
      {"tinted, past the right and bottom edges", true, {40, 255, 120, 255}, 30.2f, 25.7f, false},
      {"under a clip", false, {255, 255, 255, 220}, 2, 1, true},
      {"almost gone", false, {255, 255, 255, 1}, 0, 0, false},
  };
  for (SimdLevel level : testsupport::SimdLevelsHere())
  for (const Case& k : cases) {
    const ScopedSimdLevel scoped(level);
    SCOPED_TRACE(std::string(k.what) + ", " + SimdName(level));
    TexturePtr tex = Picture(40, 30, k.opaque);
    const std::vector<uint8_t> ours = Draw(*device, *tex, k, false), sdl = Draw(*device, *tex, k, true);
    int worst = 0;
    std::string where;
    for (size_t i = 0; i < ours.size(); ++i) {
      if (i % 4 == 3) continue;  // the output's alpha is not shown
      const int d = std::abs(ours[i] - sdl[i]);
      if (d > worst) {
        worst = d;
        where = std::to_string(i / 4 % kW) + "," + std::to_string(i / 4 / kW);
      }
    }
    // SDL's blitter divides by 256 where ours rounds x / 255: a step or two.
    EXPECT_LE(worst, 3) << "off by " << worst << " at " << where;
  }
}

}  // namespace
}  // namespace eng
