// Rotated and scaled pictures on the software device: the sampler alone
// (RasterizeAffine, a 240 x 320 picture as the home screen's mascot is) and
// whole frames through the renderer with a wobbling picture over a
// full-screen background, the home screen's costliest pattern.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/render/affine_blit.h"
#include "engine/render/renderer.h"
#include "engine/render/svg.h"

namespace {

eng::TexturePtr Art(const char* name, int heightPx) {
  eng::SetSpriteDirectory(SLUSH_SOURCE_DIR "/assets/sprites");
  return eng::LoadSvgTexture(name, 0, heightPx);
}

// Arg: degrees; the picture is also squashed by 2%, as the mascot's hop does.
void BM_RasterizeAffine(benchmark::State& state) {
  static eng::TexturePtr t = Art("home_mascot", 320);
  const float rad = static_cast<float>(state.range(0)) * 3.14159265f / 180.0f;
  const float c = std::cos(rad), s = std::sin(rad);
  eng::AffineCopy copy;
  copy.srcW = t->Width();
  copy.srcH = t->Height();
  copy.axisXx = 1.02f * c;
  copy.axisXy = 1.02f * s;
  copy.axisYx = -0.98f * s;
  copy.axisYy = 0.98f * c;
  copy.originX = 270 - 0.5f * (copy.srcW * copy.axisXx + copy.srcH * copy.axisYx);
  copy.originY = 480 - 0.5f * (copy.srcW * copy.axisXy + copy.srcH * copy.axisYy);
  const eng::BlitRect area = eng::AffineBounds(copy, {0, 0, 540, 960});
  std::vector<uint8_t> out(static_cast<size_t>(area.w) * area.h * 4);
  const eng::PixelBlock block{t->TopDownBytes(), t->Width(), t->Height(), t->Width() * 4};
  for (auto _ : state) {
    eng::RasterizeAffine(block, copy, area, out.data(), area.w * 4);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["pixels"] = static_cast<double>(area.w) * area.h;
}
BENCHMARK(BM_RasterizeAffine)->Arg(0)->Arg(7)->Arg(45)->Unit(benchmark::kMicrosecond);

// A sliced pop-up panel's middle: a 52 x 52 texel block of a 156 x 156
// picture stretched over 395 x 707 pixels while the pop-up fades in, blended
// onto a full-screen target.
void BM_StretchedPanelMiddle(benchmark::State& state) {
  static eng::TexturePtr t = Art("popup_panel", 156);
  eng::AffineCopy copy;
  copy.srcX = copy.srcY = 52;
  copy.srcW = copy.srcH = 52;
  copy.axisXx = 395.0f / 52;
  copy.axisYy = 707.0f / 52;
  copy.axisXy = copy.axisYx = 0;
  copy.originX = 72;
  copy.originY = 126;
  copy.mod[3] = 220;
  copy.clampEdges = true;
  const eng::BlitRect area = eng::AffineBounds(copy, {0, 0, 540, 960});
  std::vector<uint8_t> target(540 * 960 * 4, 200);
  const eng::PixelBlock block{t->TopDownBytes(), t->Width(), t->Height(), t->Width() * 4};
  for (auto _ : state) {
    eng::RasterizeAffine(block, copy, area, target.data() + (static_cast<size_t>(area.y) * 540 + area.x) * 4, 540 * 4,
                         /*over=*/true);
    benchmark::DoNotOptimize(target.data());
  }
  state.counters["pixels"] = static_cast<double>(area.w) * area.h;
}
BENCHMARK(BM_StretchedPanelMiddle)->Unit(benchmark::kMicrosecond);

struct Scene {
  std::unique_ptr<eng::Engine> engine;
  std::unique_ptr<eng::Renderer> renderer;
  eng::GameObject* wobbler = nullptr;
};

Scene& Setup() {
  static Scene w = [] {
    Scene w;
    eng::RegisterRenderComponents();
    w.engine = std::make_unique<eng::Engine>();
    w.renderer = eng::Renderer::Create({.headless = true, .width = 540, .height = 960});
    eng::GameObject* cam = w.engine->CreateObject("Camera");
    cam->transform().SetLocalPosition({0, 0, -10});
    cam->AddComponent<eng::Camera>();
    const float ppu = w.renderer->PixelsPerUnit();
    eng::GameObject* bg = w.engine->CreateObject("Background");
    auto* bgr = bg->AddComponent<eng::SpriteRenderer>();
    bgr->sprite = eng::Sprite::Create(Art("home_bg", 960), {}, {0.5f, 0.5f}, ppu);
    w.wobbler = w.engine->CreateObject("Mascot");
    auto* sr = w.wobbler->AddComponent<eng::SpriteRenderer>();
    sr->sprite = eng::Sprite::Create(Art("home_mascot", 320), {}, {0.5f, 0.5f}, ppu);
    sr->sortingOrder = 1;
    return w;
  }();
  return w;
}

// Arg: 1 to wobble (a new angle and squash every frame), 0 for an upright,
// unscaled picture (a plain 1:1 copy) as the yardstick.
void BM_WobblingPictureFrame(benchmark::State& state) {
  Scene& w = Setup();
  int frame = 0;
  for (auto _ : state) {
    const float phase = 0.1f * static_cast<float>(frame++);
    if (state.range(0)) {
      w.wobbler->transform().SetLocalRotation(4.0f * std::sin(phase));
      w.wobbler->transform().SetLocalScale({1.0f + 0.02f * std::sin(phase), 1.0f - 0.02f * std::sin(phase), 1});
    } else {
      w.wobbler->transform().SetLocalRotation(0);
      w.wobbler->transform().SetLocalScale({1, 1, 1});
    }
    w.renderer->RenderFrame();
  }
}
BENCHMARK(BM_WobblingPictureFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
