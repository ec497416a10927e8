// 2,000 live particles simulated and drawn, one 60 Hz frame per iteration.
// Goal: under 10% of the 16.7 ms frame budget. Two measures:
//   BM_ParticlesSimulateAndCollect  the engine frame (simulation) plus the
//                                   particles' quads handed to a draw list
//   BM_ParticlesFrameSoftwareRender the same plus the headless software
//                                   renderer drawing them (SDL's rasteriser)
// The ratios to the frame budget are printed after the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "engine/anim/particles.h"
#include "engine/anim/register.h"
#include "engine/core/engine.h"
#include "engine/render/renderer.h"

namespace {

using namespace eng;
// About 16.67 million ns; the reporter below stores its times in ns too, so the two divide
// directly.
constexpr double kBudgetNs = 1e9 / 60.0;

// Two emitters of 1,000 particles each, confetti-like, kept full.
struct Scene {
  // Declared before the renderer, so it is destroyed after it.
  Engine engine;
  std::unique_ptr<Renderer> renderer;
  ParticleSystem* systems[2] = {};

  explicit Scene(bool withRenderer, bool spinning = true) {
    RegisterAnimComponents();
    RegisterRenderComponents();
    if (withRenderer) renderer = Renderer::Create({.headless = true, .width = 540, .height = 960});
    GameObject* cam = engine.CreateObject("Camera");
    cam->transform().SetLocalPosition({0, 0, -10});
    cam->AddComponent<Camera>();
    for (int k = 0; k < 2; ++k) {
      GameObject* g = engine.CreateObject("Emitter");
      g->transform().SetLocalPosition({k ? 1.0f : -1.0f, 0, 0});
      // Kept inactive until every setting below is in place, so the emitter is never active with a
      // half-filled configuration.
      g->SetActive(false);
      auto* ps = g->AddComponent<ParticleSystem>();
      // Seeds 3 and 4: fixed from run to run, but different for the two emitters.
      ps->seed = 3 + k;
      ps->maxParticles = 1000;
      // The cap matches the steady state: 400 new particles a second times a mean lifetime of 2.5
      // s is 1,000. Change the rate, the lifetime or the cap alone and the live count drifts from
      // the 2,000 the report names.
      ps->rate = 400;
      ps->bursts = {{0, 1000}};
      ps->lifetime = {2, 3};
      ps->speed = {0.5f, 2};
      ps->spread = 360;
      ps->gravity = {0, -1};
      ps->size = {0.08f, 0.16f};
      if (spinning) ps->angularVelocity = {-180, 180};
      ps->startColors = {{1, 0.3f, 0.4f, 1}, {0.3f, 0.8f, 1, 1}, {1, 0.9f, 0.2f, 1}};
      ps->colorOverLife = {{1, 1, 1, 1}, {1, 1, 1, 0}};
      ps->sprite = "render_demo_star";
      g->SetActive(true);
      systems[k] = ps;
    }
    // Half a second of warm-up before timing starts. It is shorter than the 2 s minimum lifetime,
    // so the particles of the opening burst have not yet expired when the first timed frame runs.
    for (int i = 0; i < 30; ++i) engine.Frame(1.0 / 60);
  }
  int Live() const { return systems[0]->particleCount() + systems[1]->particleCount(); }
};

void BM_ParticlesSimulateAndCollect(benchmark::State& state) {
  Scene s(false);
  DrawList list;
  RenderView view;
  // Centred on the origin with the 540 x 960 proportions of the rendered benchmarks: 10 * 540 /
  // 960 = 5.625 wide, starting at -5.625 / 2 = -2.8125.
  view.worldRect = {-2.8125f, -5, 5.625f, 10};
  for (auto _ : state) {
    s.engine.Frame(1.0 / 60);
    // Without this the list would grow with each iteration, and both the time and the quads
    // counter would depend on the iteration count. The last frame's items stay in the list for
    // that counter.
    list.Clear();
    for (auto* ps : s.systems) ps->CollectDraws(view, list);
    benchmark::DoNotOptimize(list.Items().data());
  }
  state.counters["particles"] = s.Live();
  state.counters["quads"] = static_cast<double>(list.Items().size());
}
BENCHMARK(BM_ParticlesSimulateAndCollect);

// Arg 1: spinning particles (every quad turned); 0: upright ones.
void BM_ParticlesFrameSoftwareRender(benchmark::State& state) {
  Scene s(true, state.range(0) != 0);
  // Create can come back null; the run is then marked as skipped with an error instead of
  // dereferencing the pointer.
  if (!s.renderer) {
    state.SkipWithError("no headless renderer");
    return;
  }
  for (auto _ : state) {
    s.engine.Frame(1.0 / 60);
    s.renderer->RenderFrame();
  }
  state.counters["particles"] = s.Live();
  state.counters["quads"] = s.renderer->LastStats().items;
}
BENCHMARK(BM_ParticlesFrameSoftwareRender)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The renderer alone with the same camera and no particles: subtracted to
// show what the particles add to a software frame.
void BM_EmptyFrameSoftwareRender(benchmark::State& state) {
  Engine engine;
  RegisterRenderComponents();
  auto renderer = Renderer::Create({.headless = true, .width = 540, .height = 960});
  GameObject* cam = engine.CreateObject("Camera");
  cam->transform().SetLocalPosition({0, 0, -10});
  cam->AddComponent<Camera>();
  for (auto _ : state) {
    engine.Frame(1.0 / 60);
    renderer->RenderFrame();
  }
}
BENCHMARK(BM_EmptyFrameSoftwareRender)->Unit(benchmark::kMicrosecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> ns;
  // Brings each time to nanoseconds, since the benchmarks here report in different units: 250 in a
  // microsecond run is stored as 250,000. A later run of the same name replaces the earlier one.
  // The base call is what still prints the table.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      ns[r.benchmark_name()] =
          r.GetAdjustedRealTime() * (r.time_unit == benchmark::kMicrosecond ? 1e3 : r.time_unit == benchmark::kMillisecond ? 1e6 : 1.0);
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& ns = reporter.ns;
  // Checked with count because operator[] would insert a zero for a benchmark left out by a
  // filter, and the ratio would then read 0% and "ok".
  if (ns.count("BM_ParticlesSimulateAndCollect")) {
    double r = ns["BM_ParticlesSimulateAndCollect"] / kBudgetNs;
    std::printf("ratio 2000 particles simulated + drawn (draw list) / 60 Hz frame: %.1f%% (goal < 10%%) %s\n", r * 100,
                r < 0.10 ? "ok" : "MISSED");
  }
  // The suffix is the benchmark's Arg as the library appends it to the name, so these strings must
  // follow the Arg values registered above.
  for (const char* arg : {"1", "0"}) {
    const std::string name = std::string("BM_ParticlesFrameSoftwareRender/") + arg;
    if (!ns.count(name) || !ns.count("BM_EmptyFrameSoftwareRender")) continue;
    double full = ns[name] / kBudgetNs;
    // For example, a full frame of 5 ms against an empty one of 3 ms prints 30.0% for the frame
    // and 12.0% added by the particles.
    double added = (ns[name] - ns["BM_EmptyFrameSoftwareRender"]) / kBudgetNs;
    std::printf("ratio 2000 %s particles with the headless software rasteriser / 60 Hz frame: %.1f%% (frame), "
                "%.1f%% (added by the particles)\n",
                arg[0] == '1' ? "spinning" : "upright", full * 100, added * 100);
  }
  benchmark::Shutdown();
  return 0;
}
