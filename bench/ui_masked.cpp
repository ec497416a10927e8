// A sprite-masked picture the size of the filled cup on the 540 x 960
// screen (230 x 330 pixels): the slush picture, scaled, under the cup's
// mask, into a cleared texture. The renderer does this whenever a masked
// picture changes (the slush rising while it pours); the reference
// rasteriser is timed beside it.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/ui/draw_list.h"

namespace {

using namespace eng;

constexpr int kW = 230, kH = 330;

UiDrawBatch CupBatch() {
  UiDrawBatch b;
  b.texture = Texture::Create(200, 300);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 200; ++x) b.texture->SetPixel(x, y, {0.9f, 0.4f + 0.001f * y, 0.5f, (x + y) % 7 ? 1.0f : 0.8f});
  b.texture->Apply();
  const Vec2 p[4] = {{0.3f, 0.6f}, {kW - 0.4f, 0.6f}, {kW - 0.4f, kH - 0.7f}, {0.3f, kH - 0.7f}};
  const Vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int k : {0, 1, 2, 0, 2, 3}) b.vertices.push_back({p[k], uv[k], Color::White()});
  UiMask m;
  m.texture = Texture::Create(kW, kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // A cup: narrower at the bottom, soft rim.
      const float half = 90.0f + 25.0f * y / kH, d = std::fabs(x + 0.5f - kW * 0.5f) - half;
      m.texture->SetPixel(x, y, {1, 1, 1, std::clamp(0.5f - d, 0.0f, 1.0f)});
    }
  m.texture->Apply();
  m.toMaskUv.a = 1.0f / kW;
  m.toMaskUv.d = 1.0f / kH;
  b.masks.push_back(m);
  return b;
}

void BM_MaskedCupFast(benchmark::State& state) {
  const UiDrawBatch b = CupBatch();
  auto target = Texture::Create(kW, kH);
  for (auto _ : state) {
    target->Fill(Color::Clear());
    ui::RasterizeBatch(b, *target);
    benchmark::DoNotOptimize(target->Row(0));
  }
  state.counters["ns/pixel"] = benchmark::Counter(static_cast<double>(kW) * kH, benchmark::Counter::kIsIterationInvariantRate |
                                                                                    benchmark::Counter::kInvert);
}
BENCHMARK(BM_MaskedCupFast)->Unit(benchmark::kMicrosecond);

void BM_MaskedCupReference(benchmark::State& state) {
  const UiDrawBatch b = CupBatch();
  auto target = Texture::Create(kW, kH);
  for (auto _ : state) {
    target->Fill(Color::Clear());
    ui::RasterizeDrawList({b}, *target);
    benchmark::DoNotOptimize(target->Row(0));
  }
  state.counters["ns/pixel"] = benchmark::Counter(static_cast<double>(kW) * kH, benchmark::Counter::kIsIterationInvariantRate |
                                                                                    benchmark::Counter::kInvert);
}
BENCHMARK(BM_MaskedCupReference)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
