// (a) One frame of 1,000 sprites and 200 UI-sized images through the engine's
// renderer, against bench_render_raw_sdl drawing the same textures at the
// same places with bare SDL2 on the same offscreen software renderer. Goal:
// at most 1.25x the raw time. The raw program is run as a child process and
// the ratio of the fastest repetitions printed after the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "bench/render_frame_layout.h"
#include "engine/core/engine.h"
#include "engine/render/renderer.h"
#include "engine/render/svg.h"

namespace {
using namespace render_bench;

// Stand-in for a UI canvas: it adds one quad per image, in screen pixels
// converted to world units, on the UI layer.
class ImageSource : public eng::DrawSource {
 public:
  eng::Texture* texture = nullptr;
  std::vector<Placed> images;
  int layer = 0;
  void CollectDraws(const eng::RenderView& view, eng::DrawList& out) override {
    const float ppu = view.pixelsPerUnit;
    for (const Placed& p : images) {
      eng::DrawItem it;
      it.layer = layer;
      it.texture = texture;
      const float x0 = view.worldRect.x + (p.cx - p.w * 0.5f) / ppu, x1 = x0 + p.w / ppu;
      const float y1 = view.worldRect.yMax() - (p.cy - p.h * 0.5f) / ppu, y0 = y1 - p.h / ppu;
      it.corners[0] = {x0, y0};
      it.corners[1] = {x1, y0};
      it.corners[2] = {x1, y1};
      it.corners[3] = {x0, y1};
      it.color = {p.r / 255.0f, p.g / 255.0f, p.b / 255.0f, p.a / 255.0f};
      out.Add(it);
    }
  }
};

struct World {
  std::unique_ptr<eng::Engine> engine;
  std::unique_ptr<eng::Renderer> renderer;
  ImageSource ui;
  eng::TexturePtr uiTexture;
};

World& Setup() {
  static World w = [] {
    World w;
    eng::RegisterRenderComponents();
    w.engine = std::make_unique<eng::Engine>();
    w.renderer = eng::Renderer::Create({.headless = true, .width = kWidth, .height = kHeight});
    eng::SetSpriteDirectory(SLUSH_SOURCE_DIR "/assets/sprites");
    eng::GameObject* cam = w.engine->CreateObject("Camera");
    cam->transform().SetLocalPosition({0, 0, -10});
    cam->AddComponent<eng::Camera>()->backgroundColor = {191 / 255.0f, 232 / 255.0f, 1, 1};
    const float ppu = w.renderer->PixelsPerUnit();  // 96 at 540 x 960
    eng::SpritePtr art[3];
    float aspect[3];
    for (int i = 0; i < 3; ++i) {
      eng::TexturePtr t = eng::LoadSvgTexture(kArt[i], 0, kSpritePx);
      art[i] = eng::Sprite::Create(t, {}, {0.5f, 0.5f}, ppu);
      aspect[i] = static_cast<float>(t->Width()) / t->Height();
    }
    std::vector<Placed> sprites;
    MakeLayout(aspect, sprites, w.ui.images);
    for (const Placed& p : sprites) {
      eng::GameObject* g = w.engine->CreateObject("Sprite");
      g->transform().SetLocalPosition({(p.cx - kWidth * 0.5f) / ppu, (kHeight * 0.5f - p.cy) / ppu, 0});
      g->transform().SetLocalRotation(-p.angle);  // world angles turn counter-clockwise
      auto* sr = g->AddComponent<eng::SpriteRenderer>();
      sr->sprite = art[p.art];
      sr->color = {p.r / 255.0f, p.g / 255.0f, p.b / 255.0f, p.a / 255.0f};
    }
    w.uiTexture = eng::LoadSvgTexture(kArt[2], 0, kImagePx);
    w.ui.texture = w.uiTexture.get();
    w.ui.layer = eng::SortingLayerIndex("UI");
    w.renderer->AddDrawSource(&w.ui);
    return w;
  }();
  return w;
}

void BM_EngineFrame(benchmark::State& state) {
  World& w = Setup();
  for (auto _ : state) w.renderer->RenderFrame();
  state.counters["items"] = w.renderer->LastStats().items;
  state.counters["batches"] = w.renderer->LastStats().batches;
}
BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMillisecond);

// The machine is shared, so both sides are compared by the CPU time of
// their fastest of several repetitions (both draw on this one thread).
constexpr const char* kRepetitions = "--benchmark_repetitions=7";

class TimeReporter : public benchmark::ConsoleReporter {
 public:
  double ms = 0;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && (ms == 0 || r.GetAdjustedCPUTime() < ms)) ms = r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

// Runs the raw program next to this one and returns its time per frame in
// the same unit (ms), or a negative number.
double RawMilliseconds(const std::string& self) {
  std::string dir = self.substr(0, self.rfind('/') + 1);
  std::string cmd = dir + "bench_render_raw_sdl --benchmark_format=json " + kRepetitions + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  auto j = nlohmann::json::parse(out, nullptr, false);
  if (j.is_discarded() || !j.contains("benchmarks")) return -1;
  double best = -1;
  for (auto& b : j["benchmarks"])
    if (b.value("run_type", "") == "iteration") {
      double t = b.value("cpu_time", -1.0);  // in its unit, ms
      if (t > 0 && (best < 0 || t < best)) best = t;
    }
  return best;
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  bool hasRepetitions = false;
  for (char* a : args) hasRepetitions |= std::string(a).rfind("--benchmark_repetitions", 0) == 0;
  std::string rep = kRepetitions;
  if (!hasRepetitions) args.push_back(rep.data());
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  TimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ours = reporter.ms;  // fastest repetition, ms
  const double raw = RawMilliseconds(argv[0]);
  if (ours > 0 && raw > 0) {
    const double ratio = ours / raw;
    std::printf("frame (CPU): engine %.3f ms, raw SDL %.3f ms, ratio %.2fx (goal <= 1.25x) %s\n", ours, raw, ratio,
                ratio <= 1.25 ? "ok" : "MISSED");
  } else {
    std::printf("frame: engine %.3f ms; raw SDL time unavailable (build bench_render_raw_sdl)\n", ours);
  }
  Setup().renderer->RemoveDrawSource(&Setup().ui);
  benchmark::Shutdown();
  return 0;
}
