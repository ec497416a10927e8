// Every kernel table this machine runs (engine/core/simd.h) against the
// portable one, on the same inputs: the blends and the texture block
// conversions give the same bytes; the x86 bilinear samplers are within a
// few steps of the portable rounding, NEON's give its bytes.
// Under qemu in the arm64 round this is where NEON is held to portable.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/render/affine_blit.h"
#include "engine/render/texture.h"
#include "tests/support/simd_levels.h"

namespace eng {
namespace {

std::vector<SimdLevel> Others() {
  std::vector<SimdLevel> out;
  for (SimdLevel l : testsupport::SimdLevelsHere())
    if (l != SimdLevel::Portable) out.push_back(l);
  return out;
}

// Bytes with every alpha class: clear, opaque and in between, clustered so
// four-pixel groups of each kind (all clear, all opaque, mixed) occur.
std::vector<uint8_t> Noise(size_t pixels, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> p(pixels * 4);
  for (size_t i = 0; i < pixels; ++i) {
    const uint32_t kind = (i / 4 + rng() % 2) % 3;
    for (int c = 0; c < 3; ++c) p[4 * i + c] = static_cast<uint8_t>(rng());
    p[4 * i + 3] = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<uint8_t>(rng());
  }
  return p;
}

template <class Draw>
std::vector<uint8_t> At(SimdLevel level, Draw draw) {
  const ScopedSimdLevel scoped(level);
  return draw();
}

int FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return static_cast<int>(i);
  return -1;
}

TEST(SimdKernels, BlendsGiveThePortableBytes) {
  constexpr int kW = 37, kH = 5;  // rows of 37: groups of four and a tail of one
  const std::vector<uint8_t> target = Noise(kW * kH, 1), picture = Noise(kW * kH, 2);
  const PixelBlock src{picture.data(), kW, kH, kW * 4};
  struct Case {
    const char* what;
    uint8_t mod[4];
  } cases[] = {{"plain", {255, 255, 255, 255}}, {"faded", {255, 255, 255, 128}}, {"tinted", {200, 90, 255, 255}},
               {"tinted and almost gone", {13, 255, 77, 1}}};
  for (SimdLevel level : Others()) {
    for (const Case& k : cases) {
      auto copy = [&] {
        std::vector<uint8_t> out = target;
        BlendCopy(src, 0, 0, kW, kH, k.mod, out.data(), kW * 4);
        return out;
      };
      const int d = FirstDifference(At(level, copy), At(SimdLevel::Portable, copy));
      EXPECT_EQ(d, -1) << SimdName(level) << " BlendCopy " << k.what << ": byte " << d;
      // The fill blends one colour: the case's modulation read as a colour.
      for (int w : {1, 3, 4, 9, kW}) {
        auto fill = [&] {
          std::vector<uint8_t> out = target;
          BlendFill(out.data(), kW * 4, w, kH, k.mod);
          return out;
        };
        const int f = FirstDifference(At(level, fill), At(SimdLevel::Portable, fill));
        EXPECT_EQ(f, -1) << SimdName(level) << " BlendFill " << k.what << " width " << w << ": byte " << f;
      }
    }
  }
}

TEST(SimdKernels, TextureBlocksConvertAsThePortableCode) {
  // Ties (k + 0.5) / 255, just inside and outside 0..1, NaN and infinities.
  std::vector<Color> colors;
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const float odd[] = {nan, inf, -inf, -0.0f, 1.0f, 1.0000001f, -1e-7f, 0.5f / 255, 1.5f / 255, 254.5f / 255, 2.0f, -3.0f};
  std::mt19937 rng(5);
  for (int i = 0; i < 23 * 3; ++i) {
    Color c;
    float* f = &c.r;
    for (int k = 0; k < 4; ++k)
      f[k] = rng() % 3 == 0 ? odd[rng() % std::size(odd)] : static_cast<float>(rng() % 100001) / 100000.0f;
    colors.push_back(c);
  }
  for (SimdLevel level : Others()) {
    // 23 x 3: each row has groups of four and a tail of three.
    auto write = [&] {
      Texture t(23, 3);
      t.SetPixels(colors);
      return t.GetPixelBytes();
    };
    const std::vector<uint8_t> bytes = At(SimdLevel::Portable, write);
    const int d = FirstDifference(At(level, write), bytes);
    EXPECT_EQ(d, -1) << SimdName(level) << " float to byte: element " << d;
    auto read = [&] {
      Texture t(23, 3);
      t.SetPixelBytes(bytes);
      std::vector<Color> back = t.GetPixels();
      std::vector<uint8_t> raw(back.size() * sizeof(Color));
      std::memcpy(raw.data(), back.data(), raw.size());
      return raw;
    };
    const int r = FirstDifference(At(level, read), At(SimdLevel::Portable, read));
    EXPECT_EQ(r, -1) << SimdName(level) << " byte to float: byte " << r;
  }
}

// Copies that take each path: turned (the row sampler), upright and shrunk
// or magnified (the column path, or the eight-pixel sampler), nearest
// texels; tinted or not, drawn as a layer or blended over a target.
TEST(SimdKernels, SamplersStayWithinAStepOfThePortableOne) {
  constexpr int kPW = 41, kPH = 29, kTW = 120, kTH = 96;
  const std::vector<uint8_t> picture = Noise(kPW * kPH, 3), background = Noise(kTW * kTH, 4);
  const PixelBlock src{picture.data(), kPW, kPH, kPW * 4};
  struct Case {
    const char* what;
    double degrees, sx, sy;
    bool bilinear, clamp, tinted;
  } cases[] = {{"a near-identity tilt", 0.4, 1.0, 0.998, true, false, false},
               {"turned and tinted", 33, 1.3, 1.3, true, false, true},
               {"shrunk upright", 0, 0.993, 0.993, true, true, false},
               {"magnified upright, tinted", 0, 2.6, 2.1, true, true, true},
               {"nearest, turned", 20, 1.5, 1.5, false, false, true}};
  for (SimdLevel level : Others()) {
    for (const Case& k : cases) {
      const double rad = k.degrees * 3.14159265358979323846 / 180.0;
      AffineCopy c;
      c.srcW = kPW;
      c.srcH = kPH;
      c.axisXx = static_cast<float>(k.sx * std::cos(rad));
      c.axisXy = static_cast<float>(k.sx * std::sin(rad));
      c.axisYx = static_cast<float>(-k.sy * std::sin(rad));
      c.axisYy = static_cast<float>(k.sy * std::cos(rad));
      c.originX = static_cast<float>(60.3 - 0.5 * (kPW * c.axisXx + kPH * c.axisYx));
      c.originY = static_cast<float>(47.8 - 0.5 * (kPW * c.axisXy + kPH * c.axisYy));
      c.bilinear = k.bilinear;
      c.clampEdges = k.clamp;
      if (k.tinted) {
        c.mod[0] = 250;
        c.mod[1] = 100;
        c.mod[2] = 180;
        c.mod[3] = 200;
      }
      const BlitRect area = AffineBounds(c, {0, 0, kTW, kTH});
      ASSERT_FALSE(area.Empty()) << k.what;
      for (bool over : {false, true}) {
        auto draw = [&] {
          std::vector<uint8_t> out = background;
          RasterizeAffine(src, c, area, out.data() + (static_cast<size_t>(area.y) * kTW + area.x) * 4, kTW * 4, over);
          return out;
        };
        const std::vector<uint8_t> got = At(level, draw), want = At(SimdLevel::Portable, draw);
        // NEON rounds as the portable code and nearest texels are copied:
        // the same bytes. SSE2 lerps down before along and rounds each;
        // AVX2 works in float and rounds once (premultiplying, both lerps
        // and the division back each differ by under a step).
        const int allowed = level == SimdLevel::Neon || !k.bilinear ? 0 : level == SimdLevel::Sse2 ? 2 : 3;
        int worst = 0, where = -1;
        for (size_t i = 0; i < got.size(); i += 4) {
          // Colour as it shows (times its alpha), and alpha.
          for (int ch = 0; ch < 4; ++ch) {
            const int d = ch == 3 ? std::abs(got[i + 3] - want[i + 3])
                                  : (std::abs(got[i + ch] * got[i + 3] - want[i + ch] * want[i + 3]) + 254) / 255;
            if (d > worst) {
              worst = d;
              where = static_cast<int>(i / 4);
            }
          }
        }
        EXPECT_LE(worst, allowed) << SimdName(level) << ", " << k.what << (over ? ", over a target" : ", a layer")
                                        << ": off by " << worst << " at pixel " << where % kTW << "," << where / kTW;
      }
    }
  }
}

}  // namespace
}  // namespace eng
