// The ten flavour colours, as the scene pours them, stay apart from each
// other and from the empty (white) cup for normal vision and the three
// dichromacies, simulated with the Machado, Oliveira and Fernandes (2009)
// full-severity matrices in linear RGB; distances are CIE76 delta E in Lab.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/core/fields.h"
#include "engine/core/math.h"

namespace {

using Mat = std::array<std::array<double, 3>, 3>;
// A colour in CIE Lab: l runs from 0 for black to 100 for white, and a and b are the two colour
// axes, both near 0 for greys.
struct Lab { double l, a, b; };

// Undoes the sRGB transfer curve for one channel in 0..1. Dark values use the straight segment,
// the rest the power curve: 0.5 becomes about 0.214.
double Linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

Lab ToLab(const std::array<double, 3>& rgb) {
  const double x = 0.4124 * rgb[0] + 0.3576 * rgb[1] + 0.1805 * rgb[2];
  const double y = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
  const double z = 0.0193 * rgb[0] + 0.1192 * rgb[1] + 0.9505 * rgb[2];
  // The cube root is too steep near zero, so small values take a straight line instead. At t = 0
  // it gives 16/116, which makes l exactly 0 for black.
  auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
  const double fx = f(x / 0.95047), fy = f(y), fz = f(z / 1.08883);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

// Decodes the channels before applying the matrix, because the matrices are defined for linear
// light. Alpha plays no part in the result.
Lab Seen(const eng::Color& c, const Mat& m) {
  const std::array<double, 3> lin = {Linear(c.r), Linear(c.g), Linear(c.b)};
  std::array<double, 3> out{};
  for (int i = 0; i < 3; ++i) {
    const double v = m[i][0] * lin[0] + m[i][1] * lin[1] + m[i][2] * lin[2];
    // The matrices can leave the displayable range: under protanopia pure blue gives a red of
    // -0.204868, which becomes 0, and pure green gives 1.052583, which becomes 1.
    out[i] = v < 0 ? 0 : (v > 1 ? 1 : v);
  }
  return ToLab(out);
}

double DeltaE(const Lab& p, const Lab& q) { return std::hypot(p.l - q.l, p.a - q.a, p.b - q.b); }

TEST(FlavorPalette, ColoursStayApartForCommonColourVisionDeficiencies) {
  std::ifstream f(std::string(SLUSH_SOURCE_DIR) + "/assets/scenes/SelectFlavor.json");
  // With exceptions switched off, a missing or malformed file yields a discarded value, which the
  // next assertion turns into a test failure.
  const nlohmann::json scene = nlohmann::json::parse(f, nullptr, false);
  ASSERT_FALSE(scene.is_discarded());
  std::vector<eng::Color> colors;
  for (const auto& o : scene["objects"])
    if (o.value("name", "") == "Main Camera")
      for (const auto& c : o["components"])
        if (c["type"] == "FillCup")
          for (const auto& h : c["FlavorColors"]) {
            eng::Color col;
            std::string err;
            ASSERT_TRUE(eng::fields_detail::ParseColor(h, col, err)) << err;
            colors.push_back(col);
          }
  ASSERT_EQ(colors.size(), 10u);

  struct Vision { const char* name; Mat m; double minPair; };
  // Each matrix row sums to 1 within rounding, so white and greys keep their look under every
  // simulation. The last number is the smallest pair distance accepted: 35 for normal vision, 20
  // for the others.
  const Vision visions[] = {
      {"normal", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, 35},
      {"protanopia", {{{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}}}, 20},
      {"deuteranopia", {{{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}}}, 20},
      {"tritanopia", {{{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}}}, 20},
  };
  for (const Vision& v : visions) {
    std::vector<Lab> seen;
    for (const eng::Color& c : colors) seen.push_back(Seen(c, v.m));
    const Lab white = Seen(eng::Color::White(), v.m);
    double minPair = 1e9, minWhite = 1e9;
    int pi = 0, pj = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
      minWhite = std::min(minWhite, DeltaE(seen[i], white));
      // Starting at i + 1 visits each of the 45 pairs once and never compares a colour with
      // itself, which would give 0.
      for (size_t j = i + 1; j < seen.size(); ++j)
        if (DeltaE(seen[i], seen[j]) < minPair) {
          minPair = DeltaE(seen[i], seen[j]);
          // Reported as flavour numbers, which start at 1, while the colour list starts at 0.
          pi = static_cast<int>(i) + 1;
          pj = static_cast<int>(j) + 1;
        }
    }
    // Printed before the checks, so the remaining margin shows up on passing runs too.
    std::printf("palette %-12s closest pair %4.1f (flavours %d, %d), closest to the white cup %4.1f\n", v.name,
                minPair, pi, pj, minWhite);
    EXPECT_GE(minPair, v.minPair) << v.name << ": flavours " << pi << " and " << pj;
    EXPECT_GE(minWhite, 30.0) << v.name;
  }
}

}  // namespace
