// The yardstick for bench_render_frame: the same textures at the same places
// drawn with bare SDL2 calls (SDL_RenderCopyF per picture, SDL_RenderCopyExF
// for the rotated ones) on the same
// offscreen software renderer. It uses no engine code on purpose.
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/render_frame_layout.h"

namespace {
using namespace render_bench;

// One software renderer draws into surface, so both have to stay alive together. A sprite
// placement picks its texture through art as an index into sprite, while entries of images share
// the single image texture.
struct Raw {
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* sprite[3] = {};
  SDL_Texture* image = nullptr;
  std::vector<Placed> sprites, images;
};

// Rasterises one SVG at px pixels high; the width of 0 lets SDL_image derive it from the picture's
// proportions. On failure it logs, returns null and leaves aspect as the caller set it.
SDL_Texture* Load(SDL_Renderer* r, const char* name, int px, float* aspect) {
  std::string path = std::string(SLUSH_SOURCE_DIR) + "/assets/sprites/" + name + ".svg";
  SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
  SDL_Surface* s = rw ? IMG_LoadSizedSVG_RW(rw, 0, px) : nullptr;
  // The loader was told not to close the stream (the 0), so it is closed here whether or not the
  // load worked.
  if (rw) SDL_RWclose(rw);
  if (!s) {
    std::fprintf(stderr, "raw: cannot load %s\n", path.c_str());
    return nullptr;
  }
  if (aspect) *aspect = static_cast<float>(s->w) / s->h;
  SDL_Texture* t = SDL_CreateTextureFromSurface(r, s);
  SDL_FreeSurface(s);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);  // the engine's art is bilinear too
  return t;
}

// The static is built on the first call, which comes before the timed loop, so loading is not
// measured.
Raw& Setup() {
  static Raw raw = [] {
    Raw w;
    w.surface = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGBA32);
    w.renderer = SDL_CreateSoftwareRenderer(w.surface);
    float aspect[3] = {1, 1, 1};
    for (int i = 0; i < 3; ++i) w.sprite[i] = Load(w.renderer, kArt[i], kSpritePx, &aspect[i]);
    w.image = Load(w.renderer, kArt[2], kImagePx, nullptr);
    // The layout needs the real aspect ratios, so it has to follow the sprite loads.
    MakeLayout(aspect, w.sprites, w.images);
    return w;
  }();
  return raw;
}

void Draw(SDL_Renderer* r, SDL_Texture* t, const Placed& p) {
  // Colour and alpha modulation stay on the texture between draws, so both are set each time;
  // otherwise one placement's tint would carry over to the next.
  SDL_SetTextureColorMod(t, p.r, p.g, p.b);
  SDL_SetTextureAlphaMod(t, p.a);
  // Turns a centre into a top-left corner: cx 100 with w 40 gives x 80.
  SDL_FRect dst{p.cx - p.w * 0.5f, p.cy - p.h * 0.5f, p.w, p.h};
  if (p.angle == 0.0f)
    SDL_RenderCopyF(r, t, nullptr, &dst);
  else
    SDL_RenderCopyExF(r, t, nullptr, &dst, p.angle, nullptr, SDL_FLIP_NONE);
}

void BM_RawSdlFrame(benchmark::State& state) {
  Raw& w = Setup();
  for (auto _ : state) {
    SDL_SetRenderDrawColor(w.renderer, 191, 232, 255, 255);
    SDL_RenderClear(w.renderer);
    for (const Placed& p : w.sprites) Draw(w.renderer, w.sprite[p.art], p);
    for (const Placed& p : w.images) Draw(w.renderer, w.image, p);
    // SDL may queue draw commands; flushing makes the pixel work happen inside the iteration being
    // timed.
    SDL_RenderFlush(w.renderer);
    benchmark::DoNotOptimize(w.surface->pixels);
  }
}
BENCHMARK(BM_RawSdlFrame)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
