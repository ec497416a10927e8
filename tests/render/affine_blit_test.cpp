// The software device's own copy of rotated, flipped and scaled pictures
// (RasterizeAffine) against a straightforward reference: every target pixel
// centre mapped back into the picture in double precision, the four texels
// around it weighted by alpha. Also drawn through the SDL device, over a
// background and under a clip, against the reference blended by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/render/affine_blit.h"
#include "engine/render/render_device.h"
#include "tests/support/simd_levels.h"

namespace eng {
namespace {

// A 24 x 16 picture with colour ramps, a see-through band, a fully
// transparent corner, an opaque core and a stretch of columns alike: wrong
// channel order, a lost texel row, colour bleeding from transparent texels
// or a run of like pixels blended wrongly all show.
std::vector<uint8_t> Picture(int w, int h) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* q = &p[(static_cast<size_t>(y) * w + x) * 4];
      q[0] = static_cast<uint8_t>(x * 255 / (w - 1));
      q[1] = static_cast<uint8_t>(y * 255 / (h - 1));
      q[2] = static_cast<uint8_t>((x + y) % 2 ? 200 : 40);
      q[3] = x < 4 && y < 4 ? 0 : (y >= h / 2 && y < h / 2 + 3) ? 90 : 255;
      if (x >= 12 && x < 20) {  // flat across these columns: magnified, runs of one colour
        q[0] = 180;
        q[2] = 60;
      }
      if (q[3] == 0) q[0] = q[1] = q[2] = 255;  // invisible white must not bleed in
    }
  return p;
}

struct Rgba {
  double r = 0, g = 0, b = 0, a = 0;  // straight, 0..255
};

// The copy's layer at target pixel (x, y), by the definition in affine_blit.h;
// `nudge` moves the sample point by that many texels along both axes.
Rgba Reference(const PixelBlock& src, const AffineCopy& c, int x, int y, double nudgeX = 0, double nudgeY = 0) {
  const double px = x + 0.5 - c.originX, py = y + 0.5 - c.originY;
  const double det = double(c.axisXx) * c.axisYy - double(c.axisYx) * c.axisXy;
  const double tx = (px * c.axisYy - py * c.axisYx) / det + nudgeX, ty = (py * c.axisXx - px * c.axisXy) / det + nudgeY;
  auto texel = [&](int i, int j, double w, Rgba& acc) {
    if (i < 0 || j < 0 || i >= c.srcW || j >= c.srcH || w == 0) return;
    const uint8_t* q = src.bytes + static_cast<size_t>(c.srcY + j) * src.stride + (c.srcX + i) * 4;
    const double a = q[3] * w;
    acc.r += q[0] * a;
    acc.g += q[1] * a;
    acc.b += q[2] * a;
    acc.a += a;
  };
  Rgba acc;
  if (c.bilinear) {
    if (c.clampEdges && (tx < 0 || ty < 0 || tx >= c.srcW || ty >= c.srcH)) return {};
    const double s = tx - 0.5, t = ty - 0.5;
    const int i = static_cast<int>(std::floor(s)), j = static_cast<int>(std::floor(t));
    const double fx = s - i, fy = t - j;
    auto edge = [&](int k, int n) { return c.clampEdges ? std::clamp(k, 0, n - 1) : k; };
    texel(edge(i, c.srcW), edge(j, c.srcH), (1 - fx) * (1 - fy), acc);
    texel(edge(i + 1, c.srcW), edge(j, c.srcH), fx * (1 - fy), acc);
    texel(edge(i, c.srcW), edge(j + 1, c.srcH), (1 - fx) * fy, acc);
    texel(edge(i + 1, c.srcW), edge(j + 1, c.srcH), fx * fy, acc);
  } else {
    texel(static_cast<int>(std::floor(tx)), static_cast<int>(std::floor(ty)), 1.0, acc);
  }
  if (acc.a <= 0) return {};
  Rgba out{acc.r / acc.a, acc.g / acc.a, acc.b / acc.a, acc.a};
  out.r *= c.mod[0] / 255.0;
  out.g *= c.mod[1] / 255.0;
  out.b *= c.mod[2] / 255.0;
  out.a *= c.mod[3] / 255.0;
  return out;
}

// A picture of srcW x srcH texels turned by `degrees` (clockwise on screen),
// mirrored, scaled, its centre at (cx, cy).
AffineCopy Placed(int srcW, int srcH, double degrees, bool flipX, bool flipY, double sx, double sy, double cx,
                  double cy) {
  const double rad = degrees * 3.14159265358979323846 / 180.0, cs = std::cos(rad), sn = std::sin(rad);
  const double fx = flipX ? -sx : sx, fy = flipY ? -sy : sy;
  AffineCopy c;
  c.srcW = srcW;
  c.srcH = srcH;
  c.axisXx = static_cast<float>(fx * cs);
  c.axisXy = static_cast<float>(fx * sn);
  c.axisYx = static_cast<float>(-fy * sn);
  c.axisYy = static_cast<float>(fy * cs);
  c.originX = static_cast<float>(cx - 0.5 * (srcW * c.axisXx + srcH * c.axisYx));
  c.originY = static_cast<float>(cy - 0.5 * (srcW * c.axisXy + srcH * c.axisYy));
  return c;
}

struct Worst {
  double colour = 0, alpha = 0;
  std::string where;
};

// Colour is compared where it can be seen: its error grows as 255 / alpha
// when the layer is nearly transparent, and matters as much as alpha then.
void Check(double got, double want, double alpha, double& worst, bool isAlpha) {
  const double d = std::fabs(got - want);
  const double allowed = isAlpha ? 2.0 : 3.0 + 512.0 / std::max(alpha, 1.0);
  worst = std::max(worst, d - allowed);
}

TEST(AffineBlit, MatchesTheReferenceOverAnglesFlipsScalesAndScreenEdges) {
  constexpr int kW = 24, kH = 16, kTargetW = 90, kTargetH = 70;
  const std::vector<uint8_t> pic = Picture(kW, kH);
  const PixelBlock src{pic.data(), kW, kH, kW * 4};
  const double angles[] = {0, 3, 30, 45, 90, 137, 180, 270, -20};
  struct Scale {
    double x, y;
  } scales[] = {{1, 1}, {0.6, 0.6}, {1.7, 1.7}, {1.03, 0.97}};
  struct Spot {
    const char* what;
    double cx, cy;
  } spots[] = {{"inside", 45, 35}, {"over the left and top edges", 4, 3}, {"over the right and bottom edges", 86, 68},
               {"off screen", -60, 30}};
  const BlitRect screen{0, 0, kTargetW, kTargetH};
  int n = 0, drawn = 0;
  enum Sampling { kBilinear, kBilinearClamped, kNearest };
  // Every kernel table this machine runs (portable, SSE2, AVX2's eight
  // pixels at a time; NEON on arm64): the portable one must stay right for
  // machines without the others (and takes every upright copy through the
  // column path, runs of like pixels included).
  for (SimdLevel level : testsupport::SimdLevelsHere())
  for (Sampling sampling : {kBilinear, kBilinearClamped, kNearest})
    for (double deg : angles)
      for (int flips = 0; flips < 4; ++flips)
        for (const Scale& sc : scales)
          for (const Spot& spot : spots) {
            const ScopedSimdLevel scoped(level);
            AffineCopy c = Placed(kW, kH, deg, flips & 1, flips & 2, sc.x, sc.y, spot.cx, spot.cy);
            const bool bilinear = sampling != kNearest;
            c.bilinear = bilinear;
            c.clampEdges = sampling == kBilinearClamped;
            if (++n % 3 == 0) {  // a tint and a fade on every third case
              c.mod[0] = 255;
              c.mod[1] = 128;
              c.mod[2] = 30;
              c.mod[3] = 180;
            }
            const BlitRect area = AffineBounds(c, screen);
            std::vector<uint8_t> out(static_cast<size_t>(std::max(area.w, 1)) * std::max(area.h, 1) * 4, 77);
            RasterizeAffine(src, c, area, out.data(), std::max(area.w, 1) * 4);
            Worst w;
            for (int y = 0; y < kTargetH; ++y)
              for (int x = 0; x < kTargetW; ++x) {
                Rgba want = Reference(src, c, x, y);
                const bool inArea = x >= area.x && y >= area.y && x < area.x + area.w && y < area.y + area.h;
                if (!inArea) {
                  // The bounds must hold everything the picture reaches.
                  if (want.a >= 0.5) w.where = "visible pixel outside the bounds at " + std::to_string(x) + "," + std::to_string(y);
                  continue;
                }
                const uint8_t* g = &out[(static_cast<size_t>(y - area.y) * area.w + (x - area.x)) * 4];
                if (!bilinear) {
                  // A pixel centre on a texel boundary may go either way:
                  // take the neighbour sample that agrees.
                  auto off = [&](const Rgba& r) {
                    return std::fabs(g[3] - r.a) + std::fabs(g[0] - r.r) + std::fabs(g[1] - r.g) + std::fabs(g[2] - r.b);
                  };
                  Rgba best = want;
                  for (double nx : {-1e-3, 1e-3})
                    for (double ny : {-1e-3, 1e-3}) {
                      const Rgba r = Reference(src, c, x, y, nx, ny);
                      if (off(r) < off(best)) best = r;
                    }
                  want = best;
                }
                double before = w.alpha;
                Check(g[3], want.a, want.a, w.alpha, true);
                if (w.alpha > before && w.alpha > 0 && w.where.empty())
                  w.where = "alpha at " + std::to_string(x) + "," + std::to_string(y);
                if (want.a >= 8) {
                  before = w.colour;
                  Check(g[0], want.r, want.a, w.colour, false);
                  Check(g[1], want.g, want.a, w.colour, false);
                  Check(g[2], want.b, want.a, w.colour, false);
                  if (w.colour > before && w.colour > 0 && w.where.empty())
                    w.where = "colour at " + std::to_string(x) + "," + std::to_string(y);
                }
                if (g[3] > 0) ++drawn;
              }
            // Blended straight onto a target: the layer over what was there
            // (a ramp, half of it see-through), pixels outside untouched.
            std::vector<uint8_t> target(static_cast<size_t>(kTargetW) * kTargetH * 4);
            for (size_t i = 0; i < target.size(); i += 4) {
              const int x = static_cast<int>(i / 4) % kTargetW, y = static_cast<int>(i / 4) / kTargetW;
              target[i] = static_cast<uint8_t>(x * 2);
              target[i + 1] = static_cast<uint8_t>(y * 3);
              target[i + 2] = 90;
              target[i + 3] = y < kTargetH / 2 ? 255 : 120;
            }
            const std::vector<uint8_t> before = target;
            if (!area.Empty())
              RasterizeAffine(src, c, area, target.data() + (static_cast<size_t>(area.y) * kTargetW + area.x) * 4,
                              kTargetW * 4, /*over=*/true);
            int overWrong = 0;
            for (int y = 0; y < kTargetH; ++y)
              for (int x = 0; x < kTargetW; ++x) {
                const size_t i = (static_cast<size_t>(y) * kTargetW + x) * 4;
                const bool inArea = x >= area.x && y >= area.y && x < area.x + area.w && y < area.y + area.h;
                const uint8_t* l = inArea ? &out[(static_cast<size_t>(y - area.y) * area.w + (x - area.x)) * 4] : nullptr;
                const double a = l ? l[3] / 255.0 : 0.0;
                for (int ch = 0; ch < 4; ++ch) {
                  const double want = ch < 3 ? (l ? l[ch] : 0) * a + before[i + ch] * (1 - a)
                                             : 255 * a + before[i + 3] * (1 - a);
                  if (std::fabs(target[i + ch] - want) > 2.0) ++overWrong;
                }
              }
            EXPECT_EQ(overWrong, 0) << "blended onto the target: " << deg << " deg, flips " << flips;
            EXPECT_TRUE(w.colour <= 0 && w.alpha <= 0 && w.where.empty())
                << SimdName(level) << ", " << (sampling == kNearest ? "nearest " : sampling == kBilinear ? "bilinear " : "bilinear clamped ") << deg << " deg, flips " << flips << ", scale " << sc.x
                << "x" << sc.y << ", " << spot.what << ": " << w.where << " (colour over by " << w.colour
                << ", alpha by " << w.alpha << ")";
          }
  EXPECT_GT(drawn, 0);
}

// The shortcuts (a block of one colour blended as that colour; a row of a
// block whose picture rows repeat sampled once and blended again) give the
// sampler's own bytes for every kernel table: drawn with them and without,
// over a busy target and into a cleared layer, the bytes are equal. Blocks
// of a 9 x 7 picture: one colour opaque, see-through, clear; a nine-slice's
// stretched side (columns differ, rows repeat) and middle; placed at
// fractional spots, shrunk, stretched, mirrored, cut by the target's edge.
TEST(AffineBlit, ShortcutsGiveTheSamplersOwnBytes) {
  constexpr int kW = 9, kH = 7, kTW = 70, kTH = 60;
  struct Block {
    const char* what;
    uint32_t colour;    // every texel, or the rows' base colour
    bool sideStrip;     // columns differ, every row the same
  } blocks[] = {{"an opaque flat block", 0xFF3C8CC8u, false},
                {"a see-through flat block", 0x5A20E0A0u, false},
                {"a clear block", 0x00FFFFFFu, false},
                {"a see-through side strip", 0xA0C0A040u, true},
                {"an opaque side strip", 0xFF8040C0u, true}};
  struct Place {
    double sx, sy, cx, cy;
    bool flipX;
  } places[] = {{1, 1, 35.3, 30.6, false},   {7.3, 5.1, 35.5, 30.2, false}, {0.6, 0.45, 20.2, 19.7, false},
                {1.03, 13.9, 35.1, 30.0, false}, {6.1, 3.3, 2.4, 57.8, false},  {4.4, 2.2, 33.3, 31.7, true},
                {1.0, 1.0, 10.0, 10.0, false}};
  const uint8_t mods[][4] = {{255, 255, 255, 255}, {255, 255, 255, 216}, {201, 75, 134, 246}};
  std::vector<uint8_t> busy(static_cast<size_t>(kTW) * kTH * 4);
  for (size_t i = 0; i < busy.size(); ++i) busy[i] = static_cast<uint8_t>(i * 37 % 251);
  int drawn = 0;
  for (SimdLevel level : testsupport::SimdLevelsHere()) {
    ScopedSimdLevel scoped(level);
    for (const Block& b : blocks) {
      std::vector<uint8_t> pic(kW * kH * 4);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          uint32_t v = b.colour;
          if (b.sideStrip) v = (v & 0xFF00FF00u) | static_cast<uint32_t>(x * 29) | static_cast<uint32_t>(x % 3) * 0x50000u;
          std::memcpy(&pic[(y * kW + x) * 4], &v, 4);
        }
      const PixelBlock src{pic.data(), kW, kH, kW * 4};
      for (const Place& pl : places)
        for (const auto& mod : mods)
          for (bool over : {true, false}) {
            AffineCopy c = Placed(kW, kH, 0, pl.flipX, false, pl.sx, pl.sy, pl.cx, pl.cy);
            c.clampEdges = !pl.flipX;  // a mirrored copy fades its edges: no one-colour fill
            std::copy(mod, mod + 4, c.mod);
            const BlitRect area = AffineBounds(c, {0, 0, kTW, kTH});
            std::vector<uint8_t> with = busy, without = busy;
            RasterizeAffine(src, c, area, with.data() + (area.y * kTW + area.x) * 4, kTW * 4, over);
            {
              ScopedSamplerShortcuts off(false);
              RasterizeAffine(src, c, area, without.data() + (area.y * kTW + area.x) * 4, kTW * 4, over);
            }
            drawn += with != busy;
            for (size_t i = 0; i < with.size(); ++i)
              if (with[i] != without[i]) {
                ADD_FAILURE() << "level " << static_cast<int>(level) << ", " << b.what << " at scale " << pl.sx << "x"
                              << pl.sy << (over ? " over" : " as a layer") << ", mod alpha " << int(mod[3])
                              << ": byte " << i << " (pixel " << i / 4 % kTW << ", " << i / 4 / kTW << ") is "
                              << int(with[i]) << ", the sampler gives " << int(without[i]);
                break;
              }
          }
    }
  }
  EXPECT_GT(drawn, 100);
}

TEST(AffineBlit, DegenerateCopiesTouchNothing) {
  const std::vector<uint8_t> pic = Picture(24, 16);
  const PixelBlock src{pic.data(), 24, 16, 24 * 4};
  AffineCopy flat = Placed(24, 16, 30, false, false, 1, 1, 20, 20);
  flat.axisYx = flat.axisXx * 2;  // both axes along one line: no area
  flat.axisYy = flat.axisXy * 2;
  EXPECT_TRUE(AffineBounds(flat, {0, 0, 64, 64}).Empty());
  AffineCopy outside = Placed(24, 16, 0, false, false, 1, 1, 20, 20);
  outside.srcX = 10;  // the block runs past the picture's right edge
  const BlitRect area{0, 0, 40, 40};
  std::vector<uint8_t> out(40 * 40 * 4, 77);
  RasterizeAffine(src, outside, area, out.data(), 40 * 4);
  for (uint8_t b : out) ASSERT_EQ(b, 0) << "a block outside the picture draws transparent";
}

// Through the SDL device: a rotated or scaled quad of a texture over an
// opaque background, with and without a clip, against the reference layer
// blended by hand (straight alpha over). The quads' sizes and corners are
// whole pixels, where SDL's own placement (truncated to whole pixels) and
// the exact one agree.
TEST(AffineBlit, SoftwareDeviceDrawsRotatedQuadsLikeTheReference) {
  constexpr int kW = 24, kH = 16, kTW = 80, kTH = 64;
  std::unique_ptr<RenderDevice> device = CreateSdlOffscreenDevice(kTW, kTH);
  ASSERT_TRUE(device);
  auto tex = Texture::Create(kW, kH, FilterMode::Bilinear);
  const std::vector<uint8_t> pic = Picture(kW, kH);
  tex->SetPixelBytes(std::span<const uint8_t>(pic));  // the reference reads the top-down bytes the device uploads
  tex->Apply();
  const PixelBlock src{tex->TopDownBytes(), kW, kH, kW * 4};
  const Color bg{0.2f, 0.4f, 0.6f, 1.0f};
  struct Case {
    double degrees, scale;
    bool flipY, clipped;
    uint8_t alpha;
  } cases[] = {{17, 1.0, false, false, 255}, {-65, 1.5, true, false, 255}, {200, 0.75, false, true, 160},
               {113, 2.0, true, true, 255}, {0, 1.5, false, false, 255}};
  for (const Case& k : cases) {
    AffineCopy c = Placed(kW, kH, k.degrees, false, k.flipY, k.scale, k.scale, 44, 30);
    c.mod[3] = k.alpha;
    c.clampEdges = k.degrees == 0;  // an upright scaled copy keeps its edge texels to the edge
    // The quad's corners: bottom-left, bottom-right, top-right, top-left of
    // the picture (v = 0 at its top row).
    auto at = [&](double tx, double ty, float u, float v) {
      DeviceVertex d;
      d.x = static_cast<float>(c.originX + tx * c.axisXx + ty * c.axisYx);
      d.y = static_cast<float>(c.originY + tx * c.axisXy + ty * c.axisYy);
      d.r = d.g = d.b = 255;
      d.a = k.alpha;
      d.u = u;
      d.v = v;
      return d;
    };
    const DeviceVertex quad[4] = {at(0, kH, 0, 1), at(kW, kH, 1, 1), at(kW, 0, 1, 0), at(0, 0, 0, 0)};
    const DeviceRect clip{30, 20, 25, 30};
    device->SetClip(nullptr);
    device->Fill(bg, nullptr);
    device->SetClip(k.clipped ? &clip : nullptr);
    device->DrawQuads(tex.get(), quad, 1);
    device->SetClip(nullptr);
    Texture shot(1, 1);
    ASSERT_TRUE(device->ReadPixels(shot));
    const uint8_t* got = shot.TopDownBytes();
    double worst = 0;
    std::string where;
    for (int y = 0; y < kTH; ++y)
      for (int x = 0; x < kTW; ++x) {
        const bool inside = !k.clipped || (x >= clip.x && y >= clip.y && x < clip.x + clip.w && y < clip.y + clip.h);
        const Rgba l = inside ? Reference(src, c, x, y) : Rgba{};
        const double a = l.a / 255.0;
        const double want[3] = {l.r * a + bg.r * 255 * (1 - a), l.g * a + bg.g * 255 * (1 - a),
                                l.b * a + bg.b * 255 * (1 - a)};
        for (int ch = 0; ch < 3; ++ch) {
          const double d = std::fabs(got[(static_cast<size_t>(y) * kTW + x) * 4 + ch] - want[ch]) - 4.0;
          if (d > worst) {
            worst = d;
            where = std::to_string(x) + "," + std::to_string(y);
          }
        }
      }
    EXPECT_LE(worst, 0) << k.degrees << " deg, scale " << k.scale << (k.clipped ? ", clipped" : "") << ": off by "
                        << worst + 4 << " at " << where;
  }
}

// Flat-coloured quads: upright whole-pixel rectangles take SDL's rect fill,
// everything else its triangle filler; both must give the same picture.
TEST(SoftwareDeviceFills, FlatQuadsCoverTheirPixelsAndBlend) {
  constexpr int kW = 40, kH = 30;
  std::unique_ptr<RenderDevice> device = CreateSdlOffscreenDevice(kW, kH);
  ASSERT_TRUE(device);
  auto vert = [](float x, float y) {
    DeviceVertex d{};
    d.x = x;
    d.y = y;
    d.r = 255;
    d.g = 0;
    d.b = 0;
    d.a = 128;
    return d;
  };
  // Covered: 1, not covered: -1, on a slanted edge (either way): 0.
  struct Case {
    const char* what;
    DeviceVertex quad[4];
    int (*covered)(double x, double y);
  } cases[] = {
      {"whole-pixel rectangle", {vert(5, 20), vert(25, 20), vert(25, 4), vert(5, 4)},
       [](double x, double y) { return x >= 5 && x < 25 && y >= 4 && y < 20 ? 1 : -1; }},
      {"the same, wound the other way", {vert(25, 4), vert(5, 4), vert(5, 20), vert(25, 20)},
       [](double x, double y) { return x >= 5 && x < 25 && y >= 4 && y < 20 ? 1 : -1; }},
      {"a triangle sent as a quad", {vert(5, 20), vert(25, 20), vert(25, 4), vert(25, 4)},
       [](double x, double y) {
         if (!(x >= 5 && x < 25 && y >= 4 && y < 20)) return -1;
         const double side = (x - 5) / 20 - (20 - y) / 16;  // > 0: below the slanted edge
         return side > 0.08 ? 1 : side < -0.08 ? -1 : 0;
       }},
  };
  for (const Case& c : cases) {
    device->Fill({0, 0, 1, 1}, nullptr);
    device->DrawQuads(nullptr, c.quad, 1);
    // Under a clip the same quad draws only inside it (a second quad
    // clipped away entirely draws nothing).
    const DeviceRect clip{0, 0, kW, 12};
    device->SetClip(&clip);
    device->DrawQuads(nullptr, c.quad, 1);
    device->SetClip(nullptr);
    Texture shot(1, 1);
    ASSERT_TRUE(device->ReadPixels(shot));
    const uint8_t* px = shot.TopDownBytes();
    int wrong = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const uint8_t* p = px + (static_cast<size_t>(y) * kW + x) * 4;
        const int want = c.covered(x + 0.5, y + 0.5);
        // Half red over blue: 128 / 255 of each, twice inside the clip (rows
        // above 12); blue alone outside.
        const bool twice = y < 12;
        const int red = twice ? 191 : 128, blue = twice ? 64 : 127;
        const bool blended = std::abs(p[0] - red) <= 2 && p[1] == 0 && std::abs(p[2] - blue) <= 2;
        const bool background = p[0] == 0 && p[1] == 0 && p[2] == 255;
        if ((want > 0 && !blended) || (want < 0 && !background) || (want == 0 && !blended && !background)) ++wrong;
      }
    EXPECT_EQ(wrong, 0) << c.what;
  }
}

}  // namespace
}  // namespace eng
