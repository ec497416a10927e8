// (c) PNG encode of a 1080x1920 picture with our libpng settings against
// stb_image_write's defaults on the same picture (goal: at least 4x faster);
// other libpng settings for the choice of defaults. (d) SVG load and raster
// at 1080 px. Ratios and file sizes are printed after the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/run_times.h"
#include "engine/render/png.h"
#include "engine/render/svg.h"

// stb_image_write is only the yardstick here; the engine never uses it.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {
// At four bytes a pixel the picture is 1080 * 1920 * 4 = 8,294,400 bytes, or 8100 KiB, which the
// KiB counters can be held against.
constexpr int kW = 1080, kH = 1920;
const char* const kArt[] = {"render_demo_ball", "render_demo_star", "render_demo_cup"};

// A screen-like picture: a vertical gradient with the demo art pasted over it
// at several sizes (flat colours, outlines, soft shadows, anti-aliased edges).
const eng::Texture& Picture() {
  // Built once, on the first call. Both encode benchmarks call Picture() before their timed loop,
  // so drawing it is not in their times and both encode the same pixels.
  static eng::TexturePtr pic = [] {
    eng::SetSpriteDirectory(SLUSH_SOURCE_DIR "/assets/sprites");
    auto t = eng::Texture::Create(kW, kH);
    for (int y = 0; y < kH; ++y) {
      uint8_t* row = t->MutableRow(y);
      for (int x = 0; x < kW; ++x) {
        // The gradient stays within a byte: red runs from 120 to 219, and green falls from 200 to
        // 102 at the far corner (200 - 59 - 39).
        row[4 * x + 0] = static_cast<uint8_t>(120 + 100 * y / kH);
        row[4 * x + 1] = static_cast<uint8_t>(200 - 60 * y / kH - 40 * x / kW);
        row[4 * x + 2] = 250;
        row[4 * x + 3] = 255;
      }
    }
    int i = 0;
    for (int size : {160, 240, 360, 520}) {
      for (const char* name : kArt) {
        eng::TexturePtr art = eng::LoadSvgTexture(name, 0, size);
        // Art that fails to load is left out and does not advance i, so the next piece takes its
        // place.
        if (!art) continue;
        // The modulus keeps the whole piece inside the picture, as long as the art is smaller than
        // it both ways. For i = 4 and art of 240 x 240, ox = 1240 % 840 = 400 and oy = 1748 % 1680
        // = 68.
        int ox = (i * 310) % (kW - art->Width()), oy = (i * 437) % (kH - art->Height());
        for (int y = 0; y < art->Height(); ++y) {
          const uint8_t* s = art->Row(y);
          uint8_t* d = t->MutableRow(oy + y) + 4 * ox;
          for (int x = 0; x < art->Width(); ++x) {
            int a = s[4 * x + 3];
            // Straight-alpha blend in integers, rounding down: 200 at alpha 128 over 100 gives
            // 38300 / 255 = 150. The picture's own alpha is not touched and stays 255.
            for (int c = 0; c < 3; ++c) d[4 * x + c] = static_cast<uint8_t>((s[4 * x + c] * a + d[4 * x + c] * (255 - a)) / 255);
          }
        }
        ++i;
      }
    }
    return t;
  }();
  return *pic;
}

// Filled by the encode benchmarks and read by main, which finds a size by the part of the
// benchmark's name after the slash. The label passed to BM_PngEncode must therefore equal its case
// name, or the size prints as 0.
std::map<std::string, size_t> g_sizes;

void BM_PngEncode(benchmark::State& state, eng::PngOptions options, const char* label) {
  const eng::Texture& pic = Picture();
  std::vector<uint8_t> out;
  for (auto _ : state) {
    eng::EncodePng(pic, out, options);
    benchmark::DoNotOptimize(out.data());
  }
  g_sizes[label] = out.size();
  state.counters["KiB"] = static_cast<double>(out.size()) / 1024.0;
}
using F = eng::PngOptions::Filter;
BENCHMARK_CAPTURE(BM_PngEncode, libpng_l1_none, eng::PngOptions{}, "libpng_l1_none")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PngEncode, libpng_l1_sub, eng::PngOptions{1, F::Sub}, "libpng_l1_sub")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PngEncode, libpng_l1_up, eng::PngOptions{1, F::Up}, "libpng_l1_up")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PngEncode, libpng_l3_sub, eng::PngOptions{3, F::Sub}, "libpng_l3_sub")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PngEncode, libpng_l6_adaptive, eng::PngOptions{6, F::Adaptive}, "libpng_l6_adaptive")->Unit(benchmark::kMillisecond);

void BM_StbDefault(benchmark::State& state) {
  const eng::Texture& pic = Picture();
  int len = 0;
  for (auto _ : state) {
    // stb returns a new buffer each time, so it is freed within the loop and the free counts
    // towards the time.
    unsigned char* png = stbi_write_png_to_mem(pic.TopDownBytes(), kW * 4, kW, kH, 4, &len);
    benchmark::DoNotOptimize(png);
    STBIW_FREE(png);
  }
  g_sizes["stb_default"] = static_cast<size_t>(len);
  state.counters["KiB"] = len / 1024.0;
}
BENCHMARK(BM_StbDefault)->Unit(benchmark::kMillisecond);

// (d) Read, parse and rasterise one demo SVG 1080 px high, cache bypassed.
void BM_SvgRaster1080(benchmark::State& state, const char* name) {
  // Set here too, since a filtered run may never call Picture().
  eng::SetSpriteDirectory(SLUSH_SOURCE_DIR "/assets/sprites");
  for (auto _ : state) {
    // Without this, iterations after the first could be served from the cache. The clearing itself
    // is timed as well.
    eng::ClearSvgCache();
    eng::TexturePtr t = eng::LoadSvgTexture(name, 0, 1080);
    benchmark::DoNotOptimize(t.get());
  }
}
BENCHMARK_CAPTURE(BM_SvgRaster1080, ball, "render_demo_ball")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SvgRaster1080, star, "render_demo_star")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SvgRaster1080, cup, "render_demo_cup")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchsupport::RunTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& ns = reporter.time;
  // With a filter that leaves out the stb run there is nothing to compare with, so no ratios are
  // printed.
  if (ns.count("BM_StbDefault")) {
    const double stb = ns["BM_StbDefault"];
    for (auto& [name, t] : ns) {
      if (name.rfind("BM_PngEncode/", 0) != 0) continue;
      // 13 is the length of "BM_PngEncode/", so "BM_PngEncode/libpng_l1_sub" becomes
      // "libpng_l1_sub".
      std::string label = name.substr(13);
      // Both times are in milliseconds, as registered above, so they divide directly: 40 ms
      // against 8 ms is 5.0x.
      double speedup = stb / t;
      std::printf("png %-20s %.1fx faster than stb_image_write default, %zu KiB vs %zu KiB%s\n", label.c_str(), speedup,
                  g_sizes[label] / 1024, g_sizes["stb_default"] / 1024,
                  label == "libpng_l1_none" ? (speedup >= 4 ? "  (engine default; goal >= 4x: ok)" : "  (engine default; goal >= 4x: MISSED)") : "");
    }
  }
  benchmark::Shutdown();
  // A missed goal shows only in the printed text; the exit code is 0 either way.
  return 0;
}
