// One whole frame of the flavour scene while the cup fills: the engine's
// frame (pour step, row, UI, animation) plus rendering it headless with the
// software renderer. Goal: under 25% of a 60 Hz frame of CPU.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/headless_game.h"
#include "engine/core/engine.h"
#include "engine/platform/kv_store.h"
#include "engine/ui/event_system.h"
#include "game/scenes/select_flavor/fill_cup.h"
#include "game/state/game_data.h"
#include "game/state/keys.h"

namespace {

constexpr double kFrame = 1.0 / 60.0;
double g_msPerFrame[2] = {0.0, 0.0};  // [0] without drawing, [1] drawn

void BM_SelectFlavorFramePouring(benchmark::State& state) {
  benchsupport::HeadlessGame game;
  eng::Engine& e = game.engine;
  eng::Renderer* renderer = game.renderer.get();
  eng::Prefs().SetString(keys::kData2, "99;99;99;99;99;99;99;99;99;99;");
  GameData::Init();

  e.LoadScene("SelectFlavor");
  for (int i = 0; i < 300; ++i) e.Frame(kFrame);  // opening animations settle
  FillCup* cup = e.FindObjectOfType<FillCup>();
  if (!cup) {
    state.SkipWithError("no FillCup in the scene");
    return;
  }
  cup->StartFillingCup(1);
  int frames = 0;
  for (auto _ : state) {
    e.Frame(kFrame);
    if (state.range(0)) renderer->RenderFrame();
    // The cup is full after about 9 s: start a new one before that.
    if (++frames % 400 == 0) {
      cup->StopFillingCup();
      GameData::SlushFillQuantity = 0;
      cup->StartFillingCup(1 + (frames / 400) % 3);
    }
  }
}
// Arg 0: the engine's frame alone (what a GPU device leaves on the CPU,
// besides submitting draws); arg 1: drawn by the software renderer as well.
BENCHMARK(BM_SelectFlavorFramePouring)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(360);

class Collect : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      g_msPerFrame[r.benchmark_name().find("/1/") != std::string::npos ? 1 : 0] = r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Collect rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  const double budget = 1000.0 / 60.0;
  std::printf("ratio SelectFlavor frame while pouring, engine only / 60 Hz budget  %.1f%%  (goal < 25%%: %s)\n",
              g_msPerFrame[0] / budget * 100.0, g_msPerFrame[0] < 0.25 * budget ? "ok" : "MISSED");
  std::printf("ratio SelectFlavor frame while pouring, drawn by the software renderer / 60 Hz budget  %.1f%%\n",
              g_msPerFrame[1] / budget * 100.0);
  benchmark::Shutdown();
  return 0;
}
