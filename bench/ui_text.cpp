// Text layout of a 200-character Chinese paragraph: from a cold start (fonts
// opened and glyphs rasterised), with warm glyphs, and a layout-cache hit.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

#include "bench/run_times.h"
#include "engine/ui/text.h"

namespace {

using namespace eng;

std::string Paragraph() {
  std::string p;
  const char* s[] = {"冬天的下午，我们把草莓和芒果切成小块，放进杯子里，再加上碎冰和一点蜂蜜。",
                     "弟弟想要蓝色的吸管，妹妹喜欢在上面撒彩色的糖粒，妈妈说先尝一口再决定。",
                     "窗外下着小雪，屋里却很暖和，大家围着桌子笑着，慢慢地喝完了自己做的饮料。",
                     "最后我们把杯子洗干净，约好明天再试试西瓜和柠檬的味道，看看哪一种最好喝。"};
  for (const char* x : s) p += x;
  return p;  // 4 x 36 = 144 characters; twice the first two make 216
}
// Doubles the paragraph because one copy is shorter than 200 characters, then cuts the result.
std::string Text200() {
  std::string p = Paragraph();
  // Trim to exactly 200 code points (3 bytes each in this range).
  std::string twice = p + p;
  // The cut at byte 600 lands between characters only while the text has no ASCII: a single
  // one-byte character would shift it into the middle of a three-byte one.
  return twice.substr(0, 200 * 3);
}

// The width and glyph size are repeated as fixed text in the heading main() prints, so change them
// together.
ui::TextStyle Style() {
  ui::TextStyle st;
  st.pixelSize = 40;
  st.box = {900, 0};
  return st;
}

// Empties the text caches before each layout with the clock stopped, so the clearing itself is not
// counted.
void BM_LayoutCold(benchmark::State& state) {
  std::string t = Text200();
  for (auto _ : state) {
    state.PauseTiming();
    ui::ClearTextCaches(true);
    state.ResumeTiming();
    benchmark::DoNotOptimize(ui::LayoutText(t, Style(), false));
  }
}
// The reporter keeps times in each benchmark's own unit, so all three must use microseconds for
// main()'s ratios and "us" labels to hold.
BENCHMARK(BM_LayoutCold)->Unit(benchmark::kMicrosecond);

void BM_LayoutUncached(benchmark::State& state) {
  std::string t = Text200();
  ui::LayoutText(t, Style(), false);  // glyphs warm
  for (auto _ : state) benchmark::DoNotOptimize(ui::LayoutText(t, Style(), false));
}
BENCHMARK(BM_LayoutUncached)->Unit(benchmark::kMicrosecond);

// The untimed first call fills the cache with the same text and style that the loop then asks for.
void BM_LayoutCached(benchmark::State& state) {
  std::string t = Text200();
  ui::LayoutText(t, Style());
  for (auto _ : state) benchmark::DoNotOptimize(ui::LayoutText(t, Style()));
}
BENCHMARK(BM_LayoutCached)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchsupport::RunTimes rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  auto& u = rep.time;
  // A benchmark filter can leave runs out. Checking with count first avoids operator[] adding a
  // zero entry, and the > 0 test guards the divisions below.
  if (u.count("BM_LayoutCached") && u["BM_LayoutCached"] > 0) {
    std::printf("200-character Chinese paragraph (900 px wide, 40 px glyphs):\n");
    if (u.count("BM_LayoutCold"))
      std::printf("  cold / cached      = %10.1fx  (%.1f us vs %.3f us)\n", u["BM_LayoutCold"] / u["BM_LayoutCached"],
                  u["BM_LayoutCold"], u["BM_LayoutCached"]);
    if (u.count("BM_LayoutUncached"))
      std::printf("  uncached / cached  = %10.1fx  (%.1f us vs %.3f us)\n", u["BM_LayoutUncached"] / u["BM_LayoutCached"],
                  u["BM_LayoutUncached"], u["BM_LayoutCached"]);
  }
  benchmark::Shutdown();
  return 0;
}
