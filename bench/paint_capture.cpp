// Painting and capture costs.
//
//   BM_StrokeSegment: one 200-pixel stroke segment of a 48-pixel brush on
//     the 512 x 512 surface through a mask (the finger's movement over about
//     one frame of a fast stroke), texture hand-over included.
//   BM_MemcpyTouched: memcpy of the bytes that segment touches (its rows'
//     span of the pixels it covers), the floor the stroke is held against.
//   BM_CupCapture: one ScreenshotCup of a cup scene at 1080 x 1920.
// At exit the ratios are printed: memcpy time / stroke time (goal >= 0.2)
// and capture time / the 16.7 ms frame budget (goal < 0.5).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/content/scene_loader.h"
#include "engine/core/engine.h"
#include "engine/paint/register.h"
#include "engine/paint/touch_paint.h"
#include "engine/render/renderer.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/register.h"
#include "engine/ui/ui_render.h"
#include "game/picture/capture_image.h"
#include "game/state/game_data.h"

namespace {

double g_stroke = 0, g_memcpy = 0, g_capture = 0;
size_t g_touchedBytes = 0;

struct PaintRig {
  eng::Engine engine;
  eng::TouchPaint* paint = nullptr;
  PaintRig() {
    eng::GameObject* g = engine.CreateObject("Paint");
    paint = g->AddComponent<eng::TouchPaint>();
    paint->SetDrawingTexture(eng::Texture::Create(512, 512));
    auto mask = eng::Texture::Create(512, 512);
    mask->Fill({1, 1, 1, 1});
    paint->SetMaskTexture(mask);
    paint->SetMaskMode(eng::PaintMaskMode::MaskTexture);
    paint->SetBrushSize(48);
    paint->InitializeEverything();
  }
  // One segment, alternating direction so the stroke keeps running.
  void Segment(bool back) {
    paint->ContinueStroke(back ? eng::Vec2{156, 256} : eng::Vec2{356, 256});
    paint->UpdateTexture();
  }
};

void BM_StrokeSegment(benchmark::State& state) {
  PaintRig rig;
  rig.paint->BeginStroke({156, 256});
  bool back = false;
  for (auto _ : state) {
    rig.Segment(back);
    back = !back;
  }
}

void BM_MemcpyTouched(benchmark::State& state) {
  // The pixels one segment covers: 200 + 48 wide, 48 high.
  const size_t rowBytes = (200 + 48) * 4, rows = 48;
  g_touchedBytes = rowBytes * rows;
  std::vector<uint8_t> src(512 * 512 * 4, 7), dst(512 * 512 * 4);
  for (auto _ : state) {
    for (size_t r = 0; r < rows; ++r) std::memcpy(&dst[(232 + r) * 2048 + 132 * 4], &src[(232 + r) * 2048 + 132 * 4], rowBytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_touchedBytes));
}

void BM_CupCapture(benchmark::State& state) {
  eng::RegisterRenderComponents();
  eng::RegisterUiComponents();
  eng::RegisterComponent<CaptureImage>();
  eng::Engine engine;
  auto renderer = eng::Renderer::Create({.headless = true, .width = 1080, .height = 1920});
  if (!renderer) {
    state.SkipWithError("no renderer");
    return;
  }
  eng::ui::InstallUi(engine);
  eng::ui::AttachToRenderer(*renderer);
  const char* scene = R"({"objects": [
    {"name": "Main Camera", "position": [0, 0, -10], "components": [{"type": "Camera"}]},
    {"name": "Capture Camera", "position": [100, 0, -10],
     "components": [{"type": "Camera", "isMain": false, "orthographicSize": 7, "backgroundColor": "#00000000"}]},
    {"name": "CaptureCanvas", "components": [{"type": "RectTransform"},
       {"type": "Canvas", "renderMode": "camera", "camera": "Capture Camera", "referenceResolution": [1080, 1400]}],
     "children": [{"name": "SC_Cup", "components": [{"type": "RectTransform", "sizeDelta": [600, 800]}],
       "children": [
         {"name": "Body", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}, {"type": "Image", "color": "#F2A03DFF"}]},
         {"name": "Paint", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}, {"type": "RawImage"}]},
         {"name": "Mask", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}]}]}]},
    {"name": "Capture", "components": [{"type": "CaptureImage", "camera2": "Capture Camera", "canvas2": "CaptureCanvas",
       "SC_CupImageRect": "CaptureCanvas/SC_Cup"}]}]})";
  std::vector<std::unique_ptr<eng::GameObject>> roots;
  if (!eng::BuildSceneFromText("bench.json", scene, roots)) {
    state.SkipWithError("scene");
    return;
  }
  engine.SetSceneNow("bench", std::move(roots));
  auto painting = eng::Texture::Create(512, 512);
  painting->Fill({0.8f, 0.2f, 0.5f, 0.5f});
  engine.FindByPath("CaptureCanvas/SC_Cup/Paint")->GetComponent<eng::RawImage>()->SetTexture(painting);
  engine.Frame(1.0 / 60);
  for (auto _ : state) CaptureImage::Instance->ScreenshotCup();
  engine.Shutdown();
  eng::ui::DetachFromRenderer();
  GameData::FinishedCupSprite.reset();
}

BENCHMARK(BM_StrokeSegment)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyTouched)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CupCapture)->Unit(benchmark::kMillisecond);

// Collects the real time per iteration of each benchmark for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      double perIter = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);  // seconds
      std::string name = r.benchmark_name();
      if (name.rfind("BM_StrokeSegment", 0) == 0) g_stroke = perIter;
      if (name.rfind("BM_MemcpyTouched", 0) == 0) g_memcpy = perIter;
      if (name.rfind("BM_CupCapture", 0) == 0) g_capture = perIter;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  eng::RegisterUiComponents();
  eng::RegisterPaintComponents();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (g_stroke > 0 && g_memcpy > 0)
    std::printf("stroke segment: %.1f us, memcpy of its %zu touched bytes: %.2f us, speed ratio %.3f (goal >= 0.2)\n",
                g_stroke * 1e6, g_touchedBytes, g_memcpy * 1e6, g_memcpy / g_stroke);
  if (g_capture > 0)
    std::printf("cup capture at 1080x1920: %.2f ms, %.2f of a 60 Hz frame (goal < 0.5)\n", g_capture * 1e3,
                g_capture / (1.0 / 60.0));
  return 0;
}
