// slushtex OUT_DIR: writes SlushiFillBW.png and AddSlushiAlpha.png.
//
// SlushiFillBW (256 x 512): the greyscale slush the pour colour is added to.
//   Kept dark (about 0.2..0.35) so that template + colour stays below 1 for
//   most flavours and the colour reads; bright ice-crystal specks and a soft
//   grain give the frozen look; a vertical gloss stripe left of centre and
//   darker sides make the cup's contents look round and wet.
// AddSlushiAlpha (256 x 64): one fill band. Alpha 1 in the lower rows (the
//   rows that stay behind as a step's strip, at least the 2-row fill step),
//   and a soft wavy edge in the upper rows that forms the slush surface.
//
// Deterministic: a fixed integer hash, no clock, no global random state.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/render/png.h"

namespace {

constexpr int kTemplateW = 256, kTemplateH = 512;
constexpr int kMaskW = 256, kMaskH = 64;
constexpr float kPi = 3.14159265f;

uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return h;
}
float Rand01(uint32_t x, uint32_t y, uint32_t seed) { return static_cast<float>(Hash(x, y, seed) & 0xffffff) / 16777215.0f; }

// Smooth value noise with a cell size in pixels.
float ValueNoise(float x, float y, float cell, uint32_t seed) {
  const float fx = x / cell, fy = y / cell;
  const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
  const float tx = fx - static_cast<float>(ix), ty = fy - static_cast<float>(iy);
  auto s = [](float t) { return t * t * (3.0f - 2.0f * t); };
  auto v = [&](int a, int b) { return Rand01(static_cast<uint32_t>(a), static_cast<uint32_t>(b), seed); };
  const float top = v(ix, iy) + (v(ix + 1, iy) - v(ix, iy)) * s(tx);
  const float bot = v(ix, iy + 1) + (v(ix + 1, iy + 1) - v(ix, iy + 1)) * s(tx);
  return top + (bot - top) * s(ty);
}

uint8_t Byte(float v) {
  v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
  return static_cast<uint8_t>(std::lrint(v * 255.0f));
}

// Rows top row first, as PNG stores them.
std::vector<uint8_t> DrawTemplate() {
  std::vector<uint8_t> px(static_cast<size_t>(kTemplateW) * kTemplateH * 4);
  for (int row = 0; row < kTemplateH; ++row) {
    const int y = kTemplateH - 1 - row;  // counted from the bottom
    for (int x = 0; x < kTemplateW; ++x) {
      const float u = (static_cast<float>(x) + 0.5f) / kTemplateW;
      // Round body: darker towards both sides.
      const float side = std::pow(std::fabs(u - 0.5f) * 2.0f, 3.0f);
      float g = 0.30f - 0.10f * side;
      // Soft grain in two scales.
      g += 0.05f * (ValueNoise(static_cast<float>(x), static_cast<float>(y), 9.0f, 1) - 0.5f);
      g += 0.04f * (ValueNoise(static_cast<float>(x), static_cast<float>(y), 3.0f, 2) - 0.5f);
      // Ice crystals: sparse bright specks with a softer halo, a few dark pits.
      const float r = Rand01(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 3);
      if (r > 0.985f) g += 0.28f;
      else if (r > 0.955f) g += 0.10f;
      else if (r < 0.012f) g -= 0.07f;
      // Gloss: a vertical highlight left of centre, a thin one on the right.
      const float gl = std::exp(-std::pow((u - 0.27f) / 0.055f, 2.0f));
      const float gr = std::exp(-std::pow((u - 0.80f) / 0.018f, 2.0f));
      g += 0.16f * gl + 0.08f * gr;
      uint8_t* p = &px[(static_cast<size_t>(row) * kTemplateW + x) * 4];
      p[0] = p[1] = p[2] = Byte(g);
      p[3] = 255;
    }
  }
  return px;
}

std::vector<uint8_t> DrawMask() {
  std::vector<uint8_t> px(static_cast<size_t>(kMaskW) * kMaskH * 4);
  for (int row = 0; row < kMaskH; ++row) {
    const float y = static_cast<float>(kMaskH - 1 - row) + 0.5f;  // from the bottom, pixel centre
    for (int x = 0; x < kMaskW; ++x) {
      const float u = (static_cast<float>(x) + 0.5f) / kMaskW;
      // Surface height in rows: two gentle waves, between about 46 and 58.
      const float surface = 52.0f + 4.0f * std::sin(2.0f * kPi * (u * 1.5f + 0.1f)) +
                            1.5f * std::sin(2.0f * kPi * (u * 4.0f + 0.35f));
      // Soft edge over 4 rows around the surface.
      float a = 0.5f - (y - surface) / 4.0f;
      a = a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
      a = a * a * (3.0f - 2.0f * a);
      uint8_t* p = &px[(static_cast<size_t>(row) * kMaskW + x) * 4];
      p[0] = p[1] = p[2] = 255;
      p[3] = Byte(a);
    }
  }
  return px;
}

bool Write(const std::string& path, const std::vector<uint8_t>& rgba, int w, int h) {
  std::vector<uint8_t> png;
  eng::PngOptions opt;
  opt.compressionLevel = 9;
  opt.filter = eng::PngOptions::Filter::Adaptive;
  if (!eng::EncodePngRgba(rgba.data(), w, h, w * 4, png, opt) || !eng::WriteFileAtomically(path, png)) {
    std::fprintf(stderr, "slushtex: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: slushtex OUT_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const bool ok = Write(dir + "/SlushiFillBW.png", DrawTemplate(), kTemplateW, kTemplateH) &&
                  Write(dir + "/AddSlushiAlpha.png", DrawMask(), kMaskW, kMaskH);
  return ok ? 0 : 1;
}
