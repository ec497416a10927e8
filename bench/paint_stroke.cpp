// A fast finger stroke across the cup, per frame, with each kernel table
// this machine runs (goal: at most 0.5 ms of a frame with the portable one).
//
// The cup scene's painting: a 512 x 512 surface stretched over the cup's
// rect, 576 x 840 canvas units, which at 1080 x 1920 are 576 x 840 screen
// pixels (the canvas's reference size); its 34-pixel round brush
// (paint_brush_round, brush alpha) stamps 34 x 23 surface pixels (round on
// screen), every 0.2 of its size; the cup's paint mask and an area lock
// from the middle; colours replace; no drawing on black line art. The
// stroke runs straight across the middle of the cup, from half a brush
// outside its left edge to half a brush outside its right one (546 surface
// pixels, 614 screen pixels).
//
// The finger's motion a frame (60 Hz, 16.7 ms), on a 1080 x 1920 phone of
// 5.5 inches (401 pixels an inch, 15.8 a millimetre):
//   fast:      1 m/s, a fast child's stroke: 16.7 mm = 263 screen pixels =
//              234 surface pixels a frame; the stroke takes 3 frames (the last
//              one shorter);
//   one_frame: the whole cup width in one frame: 36.5 mm in 16.7 ms, 2.2 m/s,
//              faster than a child's fast stroke (the bound on one frame's
//              painting).
// Each timed frame is one pointer sample: ContinueStroke to the finger's
// position and the frame's UpdateTexture (the hand-over of the changed rows;
// the upload to the GPU is the renderer's). The stroke's first touch (one
// stamp) and the surface's reset between strokes are untimed.
//   fresh: on the cleared surface (transparent white), the cup's first stroke;
//   over:  over opaque paint of another colour (crossing earlier strokes).
// BM_CupStroke/<level>/<speed>_<surface>: the stroke's dearest frame (a
// full step of the finger; the fast stroke's last frame is shorter);
// counters: the mean frame (mean_us), the worst frame of all the strokes run
// (worst_us, noise included), frames, stamps a frame and the pixels a
// stroke changes (painted_px).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/run_times.h"
#include "engine/content/scene_loader.h"
#include "engine/core/engine.h"
#include "engine/core/simd.h"
#include "engine/paint/register.h"
#include "engine/paint/touch_paint.h"
#include "engine/render/png.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/register.h"

namespace {

constexpr int kSurface = 512;
constexpr float kCupScreenWidth = 576.0f;  // screen pixels at 1080 x 1920
constexpr float kPixelsPerMm = 401.0f / 25.4f;
constexpr float kFrameSeconds = 1.0f / 60.0f;
constexpr float kBrush = 34.0f;
constexpr float kFromX = -kBrush * 0.5f, kToX = kSurface + kBrush * 0.5f, kRowY = kSurface * 0.5f;

// Surface pixels the finger moves a frame at `metresPerSecond`.
float SurfacePixelsPerFrame(float metresPerSecond) {
  const float screen = metresPerSecond * 1000.0f * kFrameSeconds * kPixelsPerMm;
  return screen * kSurface / kCupScreenWidth;
}

struct Speed {
  const char* name;
  float step;  // surface pixels a frame
};
const Speed kSpeeds[] = {{"fast", SurfacePixelsPerFrame(1.0f)}, {"one_frame", kToX - kFromX}};

struct CupPaint {
  eng::Engine engine;
  eng::TouchPaint* paint = nullptr;
  CupPaint() {
    eng::ui::InstallUi(engine);
    eng::ui::SetScreenSize(1080, 1920);
    std::vector<std::unique_ptr<eng::GameObject>> roots;
    const bool built = eng::BuildSceneFromText("stroke.json", R"({"objects": [{"name": "Canvas",
        "components": [{"type": "RectTransform"}, {"type": "Canvas", "referenceResolution": [1080, 1920],
                        "matchWidthOrHeight": 0.5}],
        "children": [{"name": "Cup", "components": [{"type": "RectTransform", "anchorMin": [0.5, 0.5],
            "anchorMax": [0.5, 0.5], "anchoredPosition": [0, -20], "sizeDelta": [576, 840]}],
          "children": [{"name": "paintedTex", "components": [
            {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
            {"type": "RawImage"},
            {"type": "TouchPaint", "width": 512, "height": 512, "brushSize": 34, "brushSpacing": 0.2}]}]}]}]})",
                                               roots);
    if (!built) return;
    engine.SetSceneNow("stroke", std::move(roots));
    eng::ui::RefreshUi();
    paint = engine.FindByPath("Canvas/Cup/paintedTex")->GetComponent<eng::TouchPaint>();
    auto surface = eng::Texture::Create(kSurface, kSurface);
    surface->Fill({1, 1, 1, 0});
    paint->SetDrawingTexture(surface);
    paint->SetUndoEnabled(false);
    paint->InitializeEverything();
    auto brush = eng::LoadPngFile(SLUSH_SOURCE_DIR "/assets/sprites/paint_brush_round.png");
    auto mask = eng::LoadPngFile(SLUSH_SOURCE_DIR "/assets/sprites/cupdeco_paint_mask.png");
    paint->SetBitmapBrush(brush, eng::BrushType::Default, false, false, {0.9f, 0.2f, 0.3f, 1}, true, true, nullptr);
    paint->SetMaskTexture(mask);
    paint->SetDrawingMask(mask);
    paint->SetMaskMode(eng::PaintMaskMode::MaskTexture);
    paint->CreateAreaLockMask(kSurface / 2, kSurface / 2);
  }
  ~CupPaint() {
    engine.Shutdown();
    eng::ui::ResetInput();
  }
  // Untimed: the surface as the stroke finds it, written into the buffer and
  // handed over as the scene's clear does.
  void Reset(bool over, int i) {
    paint->EndStroke();
    std::vector<uint8_t>& px = paint->pixels();
    const uint8_t fresh[4] = {255, 255, 255, 0}, paint0[4] = {51, 153, 230, 255}, paint1[4] = {230, 128, 26, 255};
    const uint8_t* fill = !over ? fresh : i % 2 ? paint0 : paint1;
    for (size_t at = 0; at < px.size(); at += 4) std::copy(fill, fill + 4, &px[at]);
    paint->textureNeedsUpdate = true;
    paint->brushColor = i % 2 ? eng::Color{0.1f, 0.7f, 0.2f, 1} : eng::Color{0.9f, 0.2f, 0.3f, 1};
    paint->UpdateTexture();
  }
};

void BM_CupStroke(benchmark::State& state, eng::SimdLevel level, Speed speed, bool over) {
  eng::ScopedSimdLevel scoped(level);
  CupPaint cup;
  if (!cup.paint) {
    state.SkipWithError("scene");
    return;
  }
  using Clock = std::chrono::steady_clock;
  double worst = 0, total = 0;
  int64_t frames = 0, stamps = 0;
  int i = 0;
  for (auto _ : state) {
    cup.Reset(over, i++);
    cup.paint->BeginStroke({kFromX, kRowY});
    cup.paint->UpdateTexture();
    const int64_t stamps0 = cup.paint->stampCount();
    double iteration = 0, longest = 0;
    int n = 0;
    for (float x = kFromX; x < kToX; ++n) {
      x = std::min(kToX, x + speed.step);
      const auto t0 = Clock::now();
      cup.paint->ContinueStroke({x, kRowY});
      cup.paint->UpdateTexture();
      const double s = std::chrono::duration<double>(Clock::now() - t0).count();
      iteration += s;
      longest = std::max(longest, s);
    }
    cup.paint->EndStroke();
    stamps += cup.paint->stampCount() - stamps0;
    frames += n;
    total += iteration;
    worst = std::max(worst, longest);
    state.SetIterationTime(longest);  // the stroke's dearest frame
  }
  // The pixels the last stroke changed (the mask and lock keep it to the cup).
  if (i > 0) {
    const std::vector<uint8_t>& px = cup.paint->pixels();
    int painted = 0;
    for (size_t at = 0; at < px.size(); at += 4) painted += !std::equal(&px[at], &px[at] + 4, px.data());  // pixel 0 is off the cup
    state.counters["painted_px"] = painted;
  }
  state.counters["mean_us"] = frames ? total / static_cast<double>(frames) * 1e6 : 0;
  state.counters["worst_us"] = worst * 1e6;
  state.counters["stamps/frame"] = frames ? static_cast<double>(stamps) / static_cast<double>(frames) : 0;
  state.counters["frames"] = i ? static_cast<double>(frames) / i : 0;
}

std::string Name(eng::SimdLevel level, const Speed& speed, bool over) {
  return std::string("BM_CupStroke/") + eng::SimdName(level) + "/" + speed.name + (over ? "_over" : "_fresh");
}

}  // namespace

int main(int argc, char** argv) {
  if (!getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  eng::RegisterUiComponents();
  eng::RegisterPaintComponents();
  std::vector<eng::SimdLevel> levels;
  for (eng::SimdLevel l : {eng::SimdLevel::Portable, eng::SimdLevel::Sse2, eng::SimdLevel::Avx2, eng::SimdLevel::Neon})
    if (eng::SimdSupported(l)) levels.push_back(l);
  for (eng::SimdLevel l : levels)
    for (const Speed& s : kSpeeds)
      for (bool over : {false, true})
        benchmark::RegisterBenchmark(Name(l, s, over).c_str(), BM_CupStroke, l, s, over)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  benchsupport::RunTimes rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  benchmark::Shutdown();
  std::printf("finger: fast = 1 m/s = %.0f surface pixels a frame; one_frame = the cup's %.0f in one frame\n",
              kSpeeds[0].step, kSpeeds[1].step);
  for (eng::SimdLevel l : levels) {
    for (const Speed& s : kSpeeds) {
      for (bool over : {false, true}) {
        const std::string n = Name(l, s, over) + "/manual_time";
        if (!rep.time.count(n)) continue;
        const double ms = rep.time[n] / 1000.0;
        std::printf("stroke across the cup at 1080x1920, %s, %s, %s: %.3f ms in its dearest frame", eng::SimdName(l), s.name,
                    over ? "over paint" : "fresh surface", ms);
        if (l == eng::SimdLevel::Portable) std::printf(" (goal <= 0.5 ms: %s)", ms <= 0.5 ? "ok" : "MISSED");
        std::printf("\n");
      }
    }
  }
  return 0;
}
