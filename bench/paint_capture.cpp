// Painting and capture costs.
//
//   BM_StrokeSegment/<way_surface>: one 200-pixel segment of a running stroke of
//     the 48-pixel round brush on the 512 x 512 surface, set up as the cup
//     scene sets its painting up (mask texture, area lock, brush alpha,
//     colours replace, no drawing on black), texture hand-over included.
//     Each segment paints pixels its stroke has not covered yet: a new
//     stroke begins (untimed) where the segment starts, so coverage never
//     saturates and every covered pixel is composited. Timed by hand around
//     ContinueStroke + UpdateTexture only. Like the memcpy below, every
//     iteration works on the same band, so both run with it in cache.
//       fresh: the band is transparent white, as after the scene clears it
//              (written into the buffer and handed over, untimed, as the
//              scene's clear does: the whole picture goes to the texture,
//              so the segment starts with the band out of the nearest caches);
//       over:  the segment paints over opaque paint of the other colour (the
//              stroke crossing earlier ones);
//     flat (fresh, over): the segment runs along a row, so all its stamps
//     share their rows; diagonal_*: at 45 degrees, where each stamp has rows
//     of its own and the same bytes spread over four times the rows (a
//     finger's usual stroke).
//   BM_MemcpyTouched/<way>: memcpy of exactly the bytes one segment changes
//     (per row, the span from its first to its last changed pixel, measured
//     on the surface), the floor the stroke is held against.
//   BM_CupCapture: one ScreenshotCup at 1080 x 1920 of a cup built like the
//     cup scene's capture copy (body, pattern, painting, two mask layers,
//     three stickers), with the art's rasters made: the first capture, which
//     rasterises the copy's vector art, is timed apart and printed; so is,
//     on a later run with the art cache emptied, the warm-up the cup scene
//     runs as it opens (CaptureImage::WarmUp) and the first capture after it.
//     The timed loop captures an unchanged cup, as a capture taken again
//     does (the device's kept rasters serve it); after it, the mean of 20
//     captures each taken right after new paint and a sticker turned by
//     half a degree (timed by hand, the change untimed) is printed too: the
//     capture the child's Next press makes after decorating.
// At exit the ratios are printed: memcpy time / stroke time (its 0.2 goal
// is retired: bench_paint_stroke times a fast stroke across the cup a frame
// at a time) and capture time / the 16.7 ms frame budget (goal < 0.5).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "bench/run_times.h"
#include "engine/content/scene_loader.h"
#include "engine/core/engine.h"
#include "engine/paint/register.h"
#include "engine/paint/touch_paint.h"
#include "engine/render/renderer.h"
#include "engine/render/svg.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/register.h"
#include "engine/ui/ui_render.h"
#include "game/picture/capture_image.h"
#include "game/state/game_data.h"

namespace {

constexpr float kSegment = 200.0f;

// A segment's way across the surface: flat (along a row) or diagonal (45
// degrees down and right, where every stamp has a row offset of its own).
struct Way {
  eng::Vec2 start, step;  // step: the unit direction
  // The band of rows the segment and its first stamp reach (with room).
  int RowsFrom() const { return static_cast<int>(start.y) - 40; }
  int RowsTo() const { return static_cast<int>(start.y + step.y * kSegment) + 40; }
};
constexpr Way kFlat{{56.0f, 256.0f}, {1.0f, 0.0f}};
constexpr Way kDiagonal{{56.0f, 156.0f}, {0.70710678f, 0.70710678f}};

struct PaintRig {
  eng::Engine engine;
  eng::TouchPaint* paint = nullptr;
  Way way;
  explicit PaintRig(bool over, Way w = kFlat) : way(w) {
    eng::GameObject* g = engine.CreateObject("Paint");
    paint = g->AddComponent<eng::TouchPaint>();
    auto start = eng::Texture::Create(512, 512);
    start->Fill({1, 1, 1, 0});
    paint->SetDrawingTexture(start);
    paint->SetUndoEnabled(false);
    paint->InitializeEverything();
    paint->SetBitmapBrush(nullptr, eng::BrushType::Default, false, false, {0.9f, 0.2f, 0.3f, 1}, true, true, nullptr);
    paint->SetBrushSize(48);
    auto mask = eng::Texture::Create(512, 512);
    mask->Fill({1, 1, 1, 1});
    paint->SetMaskTexture(mask);
    paint->SetDrawingMask(mask);
    paint->SetMaskMode(eng::PaintMaskMode::MaskTexture);
    paint->CreateAreaLockMask(256, 256);
    if (over) paint->Clear({0.2f, 0.6f, 0.9f, 1});
  }
  // Every segment paints the same band, as the memcpy floor copies the same
  // bytes: both run with the band in cache.
  eng::Vec2 Start() const { return way.start; }
  // Untimed: a fresh stroke whose first stamp is where the segment starts
  // (the end of the previous segment), in the other colour than last time;
  // on a fresh surface the band goes back to transparent white first.
  void Prepare(int i, bool over) {
    paint->EndStroke();
    if (!over) {
      std::vector<uint8_t>& px = paint->pixels();
      for (size_t at = static_cast<size_t>(way.RowsFrom()) * 512 * 4; at < static_cast<size_t>(way.RowsTo()) * 512 * 4; at += 4) {
        px[at] = px[at + 1] = px[at + 2] = 255;
        px[at + 3] = 0;
      }
      paint->textureNeedsUpdate = true;
    }
    paint->brushColor = i % 2 ? eng::Color{0.1f, 0.7f, 0.2f, 1} : eng::Color{0.9f, 0.2f, 0.3f, 1};
    paint->BeginStroke(Start());
    paint->UpdateTexture();
  }
  void Segment() {
    const eng::Vec2 a = Start();
    paint->ContinueStroke({a.x + way.step.x * kSegment, a.y + way.step.y * kSegment});
    paint->UpdateTexture();
  }
};

double g_firstCaptureMs = -1;
double g_warmUpMs = -1, g_firstAfterWarmUpMs = -1;
double g_afterChangeMs = -1;

// The bytes one segment changes, per row: (offset, length) in the buffer.
struct Touched {
  std::vector<std::pair<size_t, size_t>> spans;
  size_t bytes = 0;
};
Touched g_touched[2];  // flat, diagonal

Touched MeasureTouched(Way way) {
  PaintRig rig(false, way);
  rig.Prepare(0, false);
  const std::vector<uint8_t> before = rig.paint->pixels();
  rig.Segment();
  const std::vector<uint8_t>& after = rig.paint->pixels();
  Touched t;
  for (int y = 0; y < 512; ++y) {
    int x0 = -1, x1 = -1;
    for (int x = 0; x < 512; ++x) {
      const size_t at = (static_cast<size_t>(y) * 512 + x) * 4;
      if (std::memcmp(&before[at], &after[at], 4) != 0) {
        if (x0 < 0) x0 = x;
        x1 = x + 1;
      }
    }
    if (x0 < 0) continue;
    t.spans.emplace_back((static_cast<size_t>(y) * 512 + x0) * 4, static_cast<size_t>(x1 - x0) * 4);
    t.bytes += static_cast<size_t>(x1 - x0) * 4;
  }
  return t;
}

void BM_StrokeSegment(benchmark::State& state, bool over, Way way) {
  PaintRig rig(over, way);
  int i = 0;
  for (auto _ : state) {
    rig.Prepare(i, over);
    const auto t0 = std::chrono::steady_clock::now();
    rig.Segment();
    const auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    ++i;
  }
  state.counters["stamps/segment"] = static_cast<double>(rig.paint->stampCount()) / std::max(1, i) - 1.0;
}

void BM_MemcpyTouched(benchmark::State& state, const Touched* touched) {
  const Touched& t = *touched;
  std::vector<uint8_t> src(512 * 512 * 4, 7), dst(512 * 512 * 4);
  for (auto _ : state) {
    for (const auto& [at, n] : t.spans) std::memcpy(&dst[at], &src[at], n);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.bytes));
  state.counters["bytes"] = static_cast<double>(t.bytes);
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
  auto layer = [](const char* name, const char* component) {
    return std::string(R"({"name": ")") + name +
           R"(", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}, )" +
           component + "]}";
  };
  auto sticker = [](const char* sprite, int x, int y, int rot) {
    return std::string(R"({"name": ")") + sprite + R"(", "rotation": )" + std::to_string(rot) +
           R"(, "components": [{"type": "RectTransform", "sizeDelta": [200, 200], "anchoredPosition": [)" +
           std::to_string(x) + ", " + std::to_string(y) + R"(]}, {"type": "Image", "sprite": ")" + sprite + R"("}]})";
  };
  const std::string scene = R"({"objects": [
    {"name": "Main Camera", "position": [0, 0, -10], "components": [{"type": "Camera"}]},
    {"name": "Capture Camera", "position": [100, 0, -10],
     "components": [{"type": "Camera", "isMain": false, "orthographicSize": 7, "backgroundColor": "#00000000"}]},
    {"name": "CaptureCanvas", "components": [{"type": "RectTransform"},
       {"type": "Canvas", "renderMode": "camera", "camera": "Capture Camera", "referenceResolution": [1080, 1400]}],
     "children": [{"name": "SC_Cup", "components": [{"type": "RectTransform", "sizeDelta": [600, 800], "anchoredPosition": [0, -60]}],
       "children": [)" +
                            layer("SC_Body", R"({"type": "Image", "sprite": "cupdeco_cup_front"})") + "," +
                            layer("SC_CupPattern", R"({"type": "Image", "sprite": "pattern_hearts"})") + "," +
                            layer("SC_paintedTex", R"({"type": "RawImage"})") + "," +
                            layer("SC_CupMask", R"({"type": "Image", "sprite": "cupdeco_mask"})") + "," +
                            layer("SC_CupMask2", R"({"type": "Image", "sprite": "cupdeco_mask"})") + "," +
                            R"({"name": "SC_StickersHolderMask", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}],
          "children": [)" +
                            sticker("sticker_apple", -150, 200, 10) + "," + sticker("sticker_bear", 120, -50, -20) + "," +
                            sticker("sticker_cat", -60, -250, 0) + R"(]}]}]},
    {"name": "Capture", "components": [{"type": "CaptureImage", "camera2": "Capture Camera", "canvas2": "CaptureCanvas",
       "SC_CupImageRect": "CaptureCanvas/SC_Cup"}]}]})";
  std::vector<std::unique_ptr<eng::GameObject>> roots;
  if (!eng::BuildSceneFromText("bench.json", scene, roots)) {
    state.SkipWithError("scene");
    return;
  }
  engine.SetSceneNow("bench", std::move(roots));
  auto painting = eng::Texture::Create(512, 512);
  painting->Fill({1, 1, 1, 0});
  for (int y = 100; y < 400; ++y)
    for (int x = 60; x < 450; x += 3) painting->SetPixel(x, y, {0.8f, 0.2f, 0.5f, 1});
  painting->Apply();
  engine.FindByPath("CaptureCanvas/SC_Cup/SC_paintedTex")->GetComponent<eng::RawImage>()->SetTexture(painting);
  engine.Frame(1.0 / 60);
  // The first capture rasterises the copy's art; its time is reported apart.
  // On the second run the art cache starts empty again and the scene's
  // warm-up comes first, as in the cup scene.
  using Clock = std::chrono::steady_clock;
  const bool warmRun = g_firstCaptureMs >= 0 && g_warmUpMs < 0;
  if (warmRun) {
    eng::ClearSvgCache();
    const auto w0 = Clock::now();
    CaptureImage::Instance->WarmUp();
    g_warmUpMs = std::chrono::duration<double, std::milli>(Clock::now() - w0).count();
  }
  const auto t0 = Clock::now();
  CaptureImage::Instance->ScreenshotCup();
  const double firstMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  for (auto _ : state) CaptureImage::Instance->ScreenshotCup();
  if (warmRun) g_firstAfterWarmUpMs = firstMs;
  if (g_afterChangeMs < 0) {
    eng::Transform& apple = engine.FindByPath("CaptureCanvas/SC_Cup/SC_StickersHolderMask/sticker_apple")->transform();
    constexpr int kChanges = 20;
    double totalMs = 0;
    for (int i = 0; i < kChanges; ++i) {
      for (int y = 100 + 10 * i; y < 110 + 10 * i; ++y)
        for (int x = 60; x < 450; ++x) painting->SetPixel(x, y, {0.2f, 0.5f, 0.9f, 1});
      painting->Apply();
      apple.SetLocalRotation(apple.localRotation() + 0.5f);
      const auto c0 = Clock::now();
      CaptureImage::Instance->ScreenshotCup();
      totalMs += std::chrono::duration<double, std::milli>(Clock::now() - c0).count();
    }
    g_afterChangeMs = totalMs / kChanges;
  }
  if (g_firstCaptureMs < 0) g_firstCaptureMs = firstMs;  // the art cache is shared by later runs
  if (GameData::FinishedCupSprite) {
    state.counters["w"] = GameData::FinishedCupSprite->GetTexture()->Width();
    state.counters["h"] = GameData::FinishedCupSprite->GetTexture()->Height();
  }
  engine.Shutdown();
  eng::ui::DetachFromRenderer();
  GameData::FinishedCupSprite.reset();
}

BENCHMARK_CAPTURE(BM_StrokeSegment, fresh, false, kFlat)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StrokeSegment, over, true, kFlat)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MemcpyTouched, flat, &g_touched[0])->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StrokeSegment, diagonal_fresh, false, kDiagonal)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StrokeSegment, diagonal_over, true, kDiagonal)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MemcpyTouched, diagonal, &g_touched[1])->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CupCapture)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  eng::RegisterUiComponents();
  eng::RegisterPaintComponents();
  g_touched[0] = MeasureTouched(kFlat);
  g_touched[1] = MeasureTouched(kDiagonal);
  benchmark::Initialize(&argc, argv);
  benchsupport::RunTimes rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  benchmark::Shutdown();
  // Times are in each benchmark's unit: microseconds, capture milliseconds.
  struct Case {
    const char *name, *what, *memcpy;
    const Touched& touched;
  };
  for (const Case& c : {Case{"fresh", "fresh surface", "flat", g_touched[0]}, Case{"over", "over surface", "flat", g_touched[0]},
                        Case{"diagonal_fresh", "diagonal, fresh surface", "diagonal", g_touched[1]},
                        Case{"diagonal_over", "diagonal, over surface", "diagonal", g_touched[1]}}) {
    const double memcpyUs = rep.time[std::string("BM_MemcpyTouched/") + c.memcpy];
    const double strokeUs = rep.time[std::string("BM_StrokeSegment/") + c.name + "/manual_time"];
    if (strokeUs > 0 && memcpyUs > 0)
      std::printf("stroke segment (%s): %.1f us, memcpy of its %zu touched bytes: %.2f us, speed ratio %.3f "
                  "(the former 0.2 goal is retired: bench_paint_stroke holds the stroke to 0.5 ms a frame)\n",
                  c.what, strokeUs, c.touched.bytes, memcpyUs, memcpyUs / strokeUs);
  }
  const double captureMs = rep.time["BM_CupCapture"];
  if (g_afterChangeMs > 0)
    std::printf("cup capture right after new paint and a sticker turned: %.2f ms, %.2f of a 60 Hz frame\n",
                g_afterChangeMs, g_afterChangeMs / (1000.0 / 60.0));
  if (g_firstCaptureMs > 0)
    std::printf("first cup capture (rasterises the copy's art): %.1f ms\n", g_firstCaptureMs);
  if (g_warmUpMs >= 0 && g_firstAfterWarmUpMs >= 0)
    std::printf("cup scene warm-up (CaptureImage::WarmUp, while the scene opens): %.1f ms, then the first capture: %.1f ms\n",
                g_warmUpMs, g_firstAfterWarmUpMs);
  if (captureMs > 0)
    std::printf("cup capture at 1080x1920: %.2f ms, %.2f of a 60 Hz frame (goal < 0.5: %s)\n", captureMs,
                captureMs / (1000.0 / 60.0), captureMs / (1000.0 / 60.0) < 0.5 ? "ok" : "MISSED");
  return 0;
}
