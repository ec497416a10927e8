#pragma once
// The picture both frame benchmarks draw (bench_render_frame through the
// engine, bench_render_raw_sdl with bare SDL2): 1,000 sprites and 200
// UI-sized images on a 540 x 960 output. Plain data, no engine types, so the
// raw program stays raw.
#include <cstdint>
#include <vector>

namespace render_bench {

constexpr int kWidth = 540, kHeight = 960;
constexpr int kSprites = 1000, kImages = 200;
constexpr const char* kArt[3] = {"render_demo_ball", "render_demo_star", "render_demo_cup"};
constexpr int kSpritePx = 64;  // raster height of the sprite art
constexpr int kImagePx = 120;  // raster height of the UI art

struct Placed {
  int art;             // index into kArt
  float cx, cy;        // centre in pixels, top-left origin
  float w, h;          // size in pixels
  float angle;         // degrees, clockwise on screen
  uint8_t r, g, b, a;  // tint
};

// Sprites keep their art's aspect at kSpritePx high; UI images are panels of
// 100..220 x 60..140 pixels. A quarter of the sprites are rotated.
inline void MakeLayout(const float artAspect[3], std::vector<Placed>& sprites, std::vector<Placed>& images) {
  uint32_t s = 20261223u;
  auto next = [&s] { return (s = s * 1664525u + 1013904223u) >> 8; };
  auto unit = [&] { return static_cast<float>(next() & 0xFFFF) / 65535.0f; };
  sprites.clear();
  images.clear();
  for (int i = 0; i < kSprites; ++i) {
    Placed p;
    p.art = static_cast<int>(next() % 3);
    p.h = kSpritePx;
    p.w = kSpritePx * artAspect[p.art];
    p.cx = unit() * kWidth;
    p.cy = unit() * kHeight;
    p.angle = (i % 4 == 0) ? unit() * 360.0f - 180.0f : 0.0f;
    p.r = 255;
    p.g = static_cast<uint8_t>(160 + next() % 96);
    p.b = static_cast<uint8_t>(160 + next() % 96);
    p.a = 255;
    sprites.push_back(p);
  }
  for (int i = 0; i < kImages; ++i) {
    Placed p;
    p.art = 2;
    p.w = 100 + unit() * 120;
    p.h = 60 + unit() * 80;
    p.cx = unit() * kWidth;
    p.cy = unit() * kHeight;
    p.angle = 0;
    p.r = p.g = p.b = 255;
    p.a = static_cast<uint8_t>(200 + next() % 56);
    images.push_back(p);
  }
}

}  // namespace render_bench
