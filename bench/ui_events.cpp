// The event system's hit test over a canvas of 500 elements, against the 2%
// of a 60 Hz frame (333 us) it may take. A pointer transition costs one
// rebuild of the element list (layout included) plus one hit test.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>

#include "bench/run_times.h"
#include "engine/content/scene_loader.h"
#include "engine/core/engine.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/register.h"
#include "engine/ui/ui_internal.h"  // the hit test on its own, for the breakdown

namespace {

using namespace eng;

// 50 panels (every fifth masked, every seventh in a group) of 9 tiles: 500
// images in all.
std::string Scene() {
  std::string panels;
  for (int p = 0; p < 50; ++p) {
    float px = -420.0f + 210.0f * static_cast<float>(p % 5), py = -850.0f + 180.0f * static_cast<float>(p / 5);
    std::string tiles;
    for (int t = 0; t < 9; ++t) {
      char b[256];
      std::snprintf(b, sizeof b,
                    R"(%s{"name": "T%d", "components": [{"type": "RectTransform", "anchoredPosition": [%d, %d], "sizeDelta": [50, 40]}, {"type": "Image"}]})",
                    t ? "," : "", t, -60 + 60 * (t % 3), -50 + 50 * (t / 3));
      tiles += b;
    }
    char b[512];
    std::snprintf(b, sizeof b,
                  R"(%s{"name": "P%d", "components": [{"type": "RectTransform", "anchoredPosition": [%g, %g], "sizeDelta": [200, 170]}, {"type": "Image"}%s%s], "children": [)",
                  p ? "," : "", p, px, py, p % 5 == 0 ? R"(, {"type": "RectMask"})" : "",
                  p % 7 == 0 ? R"(, {"type": "CanvasGroup", "alpha": 0.8})" : "");
    panels += b + tiles + "]}";
  }
  return R"({"objects": [{"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}], "children": [)" +
         panels + "]}]}";
}

struct World {
  World() {
    RegisterUiComponents();
    engine = std::make_unique<Engine>();
    ui::InstallUi(*engine);
    ui::SetScreenSize(1080, 1920);
    std::vector<std::unique_ptr<GameObject>> roots;
    if (!BuildSceneFromText("bench.json", Scene(), roots)) std::abort();
    engine->SetSceneNow("bench", std::move(roots));
    ui::RefreshUi();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> x(0, 1080), y(0, 1920);
    for (auto& p : points) p = {x(rng), y(rng)};
  }
  std::unique_ptr<Engine> engine;
  Vec2 points[256];
};
World& W() {
  static World w;
  return w;
}

void BM_HitTestOnly(benchmark::State& state) {
  World& w = W();
  ui::detail::Rebuild();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(ui::detail::RaycastCurrent(w.points[i++ & 255]));
  state.counters["elements"] = static_cast<double>(ui::detail::Current().elements.size());
}
BENCHMARK(BM_HitTestOnly)->Unit(benchmark::kMicrosecond);

void BM_RebuildElementList(benchmark::State& state) {
  W();
  for (auto _ : state) benchmark::DoNotOptimize(ui::detail::Rebuild().elements.data());
}
BENCHMARK(BM_RebuildElementList)->Unit(benchmark::kMicrosecond);

// What one pointer transition pays: the public RaycastTop rebuilds first.
void BM_RaycastTop(benchmark::State& state) {
  World& w = W();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(ui::RaycastTop(w.points[i++ & 255]));
}
BENCHMARK(BM_RaycastTop)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchsupport::RunTimes rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  const double budget = 1e6 / 60.0;  // us
  for (const char* n : {"BM_HitTestOnly", "BM_RebuildElementList", "BM_RaycastTop"})
    if (rep.time.count(n))
      std::printf("%-24s %9.3f us = %6.3f%% of a 60 Hz frame (goal: under 2%%)\n", n, rep.time[n], 100.0 * rep.time[n] / budget);
  benchmark::Shutdown();
  return 0;
}
