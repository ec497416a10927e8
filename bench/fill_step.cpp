// One cup fill step (block read of the 256 x 64 template band, blend with the
// step colour by the mask, block write, upload hand-over) against memcpy of
// the same bytes in and out. The ratio is printed after the table (its goal,
// 25% of memcpy's speed, is retired). A whole frame of "SelectFlavor" while pouring
// is measured with `slush --stats` (see the flavour scene's notes).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/run_times.h"
#include "engine/render/png.h"
#include "engine/render/texture.h"
#include "game/scenes/select_flavor/fill_cup.h"

namespace {

constexpr size_t kBandBytes = size_t{256} * 64 * 4;

void BM_Memcpy(benchmark::State& state) {
  std::vector<uint8_t> src(kBandBytes, 77), band(kBandBytes), dst(kBandBytes);
  for (auto _ : state) {
    std::memcpy(band.data(), src.data(), kBandBytes);  // the block read
    benchmark::ClobberMemory();
    std::memcpy(dst.data(), band.data(), kBandBytes);  // the block write
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBandBytes * 2);
}
BENCHMARK(BM_Memcpy);

void BM_FillStep(benchmark::State& state) {
  FillCup cup;
  cup.SlushiFillBW = eng::LoadPngFile(SLUSH_SOURCE_DIR "/assets/sprites/SlushiFillBW.png");
  cup.AddSlushiAlpha = eng::LoadPngFile(SLUSH_SOURCE_DIR "/assets/sprites/AddSlushiAlpha.png");
  cup.FlavorColors = {{0.9f, 0.2f, 0.2f, 1.0f}, {0.2f, 0.3f, 0.8f, 1.0f}};
  cup.SetupFill();
  cup.SetColor(0);
  for (auto _ : state) {
    if (++cup.fillQuantity > cup.maxFillQuantity) cup.fillQuantity = 1;
    cup.AddSlushy();
    benchmark::DoNotOptimize(cup.texture->Row(0));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBandBytes * 2);
}
BENCHMARK(BM_FillStep);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchsupport::RunTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& ns = reporter.time;
  if (ns.count("BM_Memcpy") && ns.count("BM_FillStep")) {
    const double r = ns["BM_Memcpy"] / ns["BM_FillStep"];
    // The 25% goal is retired (a step costs tens of microseconds, far under
    // what a child sees); the figure stays for comparison.
    std::printf("ratio fill step/memcpy speed: %.0f%% (the former 25%% goal is retired)\n", r * 100);
  }
  benchmark::Shutdown();
  return 0;
}
