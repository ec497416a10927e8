// One whole frame of the mixing scene while the crank turns: the sixteen
// pieces in the jar simulated as dynamic bodies (kicked every 0.5 s of
// turning), the slush rising, the animators and the UI, plus rendering it
// headless with the software renderer. The dishes are poured first by a
// finger through the event system, as a child would.
// Goal: under 25% of a 60 Hz frame of CPU.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

#include "bench/headless_game.h"
#include "bench/run_times.h"
#include "engine/core/engine.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "game/scenes/ice/blender_handle.h"
#include "game/scenes/ice/dish_script.h"
#include "game/state/game_data.h"

namespace {

constexpr double kFrame = 1.0 / 60.0;

void Touch(eng::ui::RawPointerKind k, eng::Vec3 w) {
  eng::ui::QueuePointerEvent({k, 0, eng::PointerButton::Left, eng::ui::WorldToScreen({w.x, w.y})});
}

// Drags the dish over its pouring position until it snaps, then lets go.
void Pour(eng::Engine& e, DishScript* d) {
  const eng::Vec3 from = d->transform().position(), to = d->SnapPosition->position();
  Touch(eng::ui::RawPointerKind::Down, from);
  e.Frame(kFrame);
  for (int i = 1; i <= 150 && !d->bIskoriscen; ++i) {
    const float t = std::fmin(1.0f, static_cast<float>(i) / 36.0f);
    eng::Vec3 p = eng::Vec3::Lerp(from, to, t);
    p.x += (i % 2) ? 0.03f : -0.03f;
    Touch(eng::ui::RawPointerKind::Move, p);
    e.Frame(kFrame);
  }
  Touch(eng::ui::RawPointerKind::Up, to);
  e.Frame(kFrame);
}

void BM_MixSlushFrameTurning(benchmark::State& state) {
  benchsupport::HeadlessGame game;
  eng::Engine& e = game.engine;
  eng::Renderer* renderer = game.renderer.get();
  GameData::selectedFlavor = 3;
  GameData::selectedMold = 0;
  GameData::selectedFlavorColor = {0.92f, 0.8f, 0.04f, 1.0f};

  e.LoadScene("MixSlush");
  for (int i = 0; i < 60; ++i) e.Frame(kFrame);  // the cover opens, the dishes set up
  DishScript* fruit = nullptr;
  DishScript* ice = nullptr;
  if (eng::GameObject* g = e.FindByPath("Canvas/Stage/Dishes/FruitDish")) fruit = g->GetComponent<DishScript>();
  if (eng::GameObject* g = e.FindByPath("Canvas/Stage/Dishes/IceDish")) ice = g->GetComponent<DishScript>();
  eng::GameObject* handleObj = e.FindByPath("Canvas/Stage/Base/Handle");
  BlenderHandle* handle = handleObj ? handleObj->GetComponent<BlenderHandle>() : nullptr;
  if (!fruit || !ice || !handle) {
    state.SkipWithError("MixSlush lacks its dishes or crank");
    return;
  }
  Pour(e, fruit);
  for (int i = 0; i < 340; ++i) e.Frame(kFrame);
  Pour(e, ice);
  for (int i = 0; i < 600 && !handle->enabled(); ++i) e.Frame(kFrame);
  e.Frame(kFrame);
  eng::GameObject* content = e.FindByPath("Canvas/Stage/Jar/Content");
  if (!handle->enabled() || !content || content->transform().childCount() != 16) {
    state.SkipWithError("the crank was never enabled, or not every piece reached the jar");
    return;
  }
  // The finger on the crank's arm, then round and round its axle.
  const eng::Vec3 pivot = handle->transform().position();
  float angle = handle->transform().localRotation() + 180.0f;
  auto at = [&](float deg) {
    const float a = deg / BlenderHandle::kRadToDeg;
    return eng::Vec3{pivot.x + 0.8f * std::sin(a), pivot.y - 0.8f * std::cos(a), 0};
  };
  Touch(eng::ui::RawPointerKind::Down, at(angle));
  e.Frame(kFrame);
  double turned = 0.0;  // seconds of turning the crank took during the run
  for (auto _ : state) {
    const float before = handle->mixingTime;
    angle += 6.0f;
    Touch(eng::ui::RawPointerKind::Move, at(angle));
    e.Frame(kFrame);
    if (state.range(0)) renderer->RenderFrame();
    turned += handle->mixingTime - before;
    // Mixing ends after 10 s of turning: keep it going.
    if (handle->mixingTime > 9.0f) handle->mixingTime = 1.0f;
  }
  // Every frame a turn: the crank really mixed (about 6 s in 360 frames).
  state.counters["turned_s"] = turned;
  Touch(eng::ui::RawPointerKind::Up, at(angle));
}
// Arg 0: the engine's frame alone (what a GPU device leaves on the CPU,
// besides submitting draws); arg 1: drawn by the software renderer as well.
BENCHMARK(BM_MixSlushFrameTurning)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(360);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchsupport::RunTimes rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  // Milliseconds of one thread's frame (its wall time is its CPU time: the
  // frame runs on one thread and never waits).
  const double engineOnly = rep.time["BM_MixSlushFrameTurning/0/iterations:360"];
  const double drawn = rep.time["BM_MixSlushFrameTurning/1/iterations:360"];
  const double budget = 1000.0 / 60.0;
  std::printf("ratio MixSlush frame while turning (16 pieces simulated), engine only / 60 Hz budget  %.1f%%  (goal < 25%%: %s)\n",
              engineOnly / budget * 100.0, engineOnly > 0.0 && engineOnly < 0.25 * budget ? "ok" : "MISSED");
  std::printf("ratio MixSlush frame while turning, drawn by the software renderer / 60 Hz budget  %.1f%%\n",
              drawn / budget * 100.0);
  benchmark::Shutdown();
  return 0;
}
