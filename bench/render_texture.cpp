// Texture block write + read of a 512x512 RGBA picture against memcpy of the
// same bytes. Goals: raw bytes at least 40% of memcpy's speed, float colours
// at least 20%. The ratios are printed after the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/run_times.h"
#include "engine/render/texture.h"

namespace {
constexpr int kSide = 512;
constexpr size_t kBytes = size_t{kSide} * kSide * 4;

std::vector<uint8_t> Noise() {
  std::vector<uint8_t> v(kBytes);
  uint32_t s = 12345;
  for (auto& b : v) b = static_cast<uint8_t>((s = s * 1664525u + 1013904223u) >> 24);
  return v;
}

// The same work as a block write then a block read: one copy in, one out.
void BM_Memcpy(benchmark::State& state) {
  std::vector<uint8_t> src = Noise(), pixels(kBytes), out(kBytes);
  for (auto _ : state) {
    std::memcpy(pixels.data(), src.data(), kBytes);
    benchmark::ClobberMemory();
    std::memcpy(out.data(), pixels.data(), kBytes);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes * 2);
}
BENCHMARK(BM_Memcpy);

void BM_BlockBytes(benchmark::State& state) {
  std::vector<uint8_t> src = Noise(), out(kBytes);
  auto t = eng::Texture::Create(kSide, kSide);
  for (auto _ : state) {
    t->SetPixelBytes(0, 0, kSide, kSide, src);
    benchmark::ClobberMemory();
    t->GetPixelBytes(0, 0, kSide, kSide, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes * 2);
}
BENCHMARK(BM_BlockBytes);

void BM_BlockFloats(benchmark::State& state) {
  std::vector<uint8_t> noise = Noise();
  std::vector<eng::Color> src(size_t{kSide} * kSide), out(src.size());
  for (size_t i = 0; i < src.size(); ++i)
    src[i] = {noise[4 * i] / 255.0f, noise[4 * i + 1] / 255.0f, noise[4 * i + 2] / 255.0f, noise[4 * i + 3] / 255.0f};
  auto t = eng::Texture::Create(kSide, kSide);
  for (auto _ : state) {
    t->SetPixels(0, 0, kSide, kSide, src);
    benchmark::ClobberMemory();
    t->GetPixels(0, 0, kSide, kSide, std::span<eng::Color>(out));
    benchmark::DoNotOptimize(out.data());
  }
  // Counted in texture bytes, so the rate compares directly with memcpy's.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes * 2);
}
BENCHMARK(BM_BlockFloats);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchsupport::RunTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& ns = reporter.time;
  if (ns.count("BM_Memcpy") && ns.count("BM_BlockBytes") && ns.count("BM_BlockFloats")) {
    double bytes = ns["BM_Memcpy"] / ns["BM_BlockBytes"], floats = ns["BM_Memcpy"] / ns["BM_BlockFloats"];
    std::printf("ratio bytes/memcpy speed: %.0f%% (goal >= 40%%) %s\n", bytes * 100, bytes >= 0.4 ? "ok" : "MISSED");
    std::printf("ratio floats/memcpy speed: %.0f%% (goal >= 20%%) %s\n", floats * 100, floats >= 0.2 ? "ok" : "MISSED");
  }
  benchmark::Shutdown();
  return 0;
}
