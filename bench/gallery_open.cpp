// Opening the home screen's gallery with many saved drinks, then scrolling it
// to the end and back: the worst frame of the opening (the tap frame and the
// second after it), the worst frame while scrolling, and the memory the
// gallery adds (resident set, sampled every frame, above what the home screen
// used just before the tap). Frames are the engine's frame plus drawing with
// the software renderer, headless.
//
// The drinks are pictures the size a save makes at that screen (the trimmed
// capture of the cup: 498 x 919 at 1080x1920, 0.46 x 0.48), with the detail of
// a real drink, so decoding costs what a real one does. Every run writes them
// afresh, without thumbnails: the first run of a size is the gallery of a
// player who saved before thumbnails existed (each is made once), the next
// ones (the same data dir, `/again`) the gallery as it is after that.
//
// Goal: with 60 drinks at 1080x1920, no frame over 34 ms and at most 20 MB.
// The 0-drink case is the pop-up's own share (its panel drawn again).
// SLUSH_GALLERY_MAIN_THREAD=1 decodes on the main thread, as the web build;
// SLUSH_GALLERY_SHOT_DIR=DIR saves the opened gallery as DIR/gallery_<width>.png.
//   bench_gallery_open [--benchmark_filter=1080]
// For the memory figures run each case in its own process, in order:
//   for d in 10 30 60; do for a in 0 1; do
//     bench_gallery_open --benchmark_filter="w:1080/h:1920/drinks:$d/again:$a/"; done; done
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/headless_game.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/render/png.h"
#include "engine/ui/scroll_rect.h"
#include "game/picture/dialog_save_picture_manager.h"
#include "game/picture/picture_gallery.h"
#include "game/scenes/home/home_scene.h"
#include "game/shell/menu_manager.h"

namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr const char* kGallery = "Canvas/MenuManager/PopUps/PopUpGallery";
constexpr const char* kScroll = "Canvas/MenuManager/PopUps/PopUpGallery/AnimationHolder/Body/ScrollView";

double RssMb() {
  std::ifstream f("/proc/self/statm");
  long pages = 0, resident = 0;
  f >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A drink-like picture: transparent margins, an opaque cup with gradients
// and speckles (toppings), so the PNG holds about as much as a real one.
eng::TexturePtr DrinkPicture(int w, int h, int seed) {
  auto t = eng::Texture::Create(w, h);
  uint32_t r = 0x9e3779b9u * static_cast<uint32_t>(seed + 1);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = t->MutableRow(y);
    const float fy = static_cast<float>(y) / static_cast<float>(h);
    const float half = 0.30f + 0.12f * fy;  // the cup widens towards the top
    for (int x = 0; x < w; ++x) {
      const float fx = static_cast<float>(x) / static_cast<float>(w) - 0.5f;
      uint8_t* p = row + x * 4;
      if (fy < 0.04f || fy > 0.97f || fx < -half || fx > half) {
        p[0] = p[1] = p[2] = p[3] = 0;
        continue;
      }
      r = r * 1664525u + 1013904223u;
      const bool speck = (r >> 24) < 24;
      p[0] = static_cast<uint8_t>(speck ? (r >> 8) : 120 + 100 * fy + seed * 7);
      p[1] = static_cast<uint8_t>(speck ? (r >> 16) : 60 + 120 * (fx + 0.5f));
      p[2] = static_cast<uint8_t>(180 - 90 * fy);
      p[3] = 255;
    }
    t->MarkRowsChanged(y, y + 1);
  }
  return t;
}

void FillDataDir(const std::filesystem::path& dir, int drinks, int screenW, int screenH) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "Quelmora");
  const int w = screenW * 46 / 100, h = screenH * 48 / 100;
  for (int i = 1; i <= drinks; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Slush%03d.png", i);
    eng::SavePng(*DrinkPicture(w, h, i % 5), (dir / "Quelmora" / name).string());
  }
}

struct Figures {
  double openWorstMs = 0, scrollWorstMs = 0, addedMb = 0;
  int mostLoaded = 0;  // cells holding a picture at once while scrolling
};

// One frame; `tap` runs first inside it, as a tap's handler would.
template <class Tap = void (*)()>
double Step(eng::Engine& e, eng::Renderer* r, Tap tap = [] {}) {
  const auto t0 = std::chrono::steady_clock::now();
  tap();
  e.Frame(kFrame);
  r->RenderFrame();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

Figures OpenAndScroll(benchsupport::HeadlessGame& game, const std::string& dataDir, const std::string& emptyDir) {
  eng::Engine& e = game.engine;
  eng::Renderer* r = game.renderer.get();
  Figures f;
  e.LoadScene("HomeScene");
  for (int i = 0; i < 240; ++i) Step(e, r);  // the opening animations settle
  HomeScene* home = e.FindObjectOfType<HomeScene>();
  if (!home) return f;
  // The pop-up once without drinks, so the figures are the drinks' own (not
  // the first drawing of the pop-up's panel and title).
  DialogSavePictureManager::SetPersistentDataPathForTests(emptyDir);
  home->ButtonGalleryClicked();
  for (int i = 0; i < 60; ++i) Step(e, r);
  if (MenuManager* mm = MenuManager::Instance()) mm->ClosePopUpMenu(e.FindByPath(kGallery));
  for (int i = 0; i < 60; ++i) Step(e, r);
  DialogSavePictureManager::SetPersistentDataPathForTests(dataDir);

  const double base = RssMb();
  double peak = base;
  // The tap frame: what the gallery button's click does, then the frame.
  f.openWorstMs = Step(e, r, [home] { home->ButtonGalleryClicked(); });
  peak = std::max(peak, RssMb());
  for (int i = 0; i < 60; ++i) {
    f.openWorstMs = std::max(f.openWorstMs, Step(e, r));
    peak = std::max(peak, RssMb());
  }
  if (const char* shots = std::getenv("SLUSH_GALLERY_SHOT_DIR")) {
    // The opened gallery as the child sees it, to compare with another
    // build: real time for the loading to end first (not part of the figures).
    for (int i = 0; i < 60; ++i) {
      Step(e, r);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    r->SaveScreenshot(std::string(shots) + "/gallery_" + std::to_string(r->Width()) + ".png");
  }
  eng::GameObject* sv = e.FindByPath(kScroll);
  PictureGallery* gal = e.FindByPath(kGallery)->GetComponent<PictureGallery>();  // the scene has one
  int most = 0;
  auto* scroll = sv ? sv->GetComponent<eng::ScrollRect>() : nullptr;
  if (scroll) {
    // To the end in two seconds (a quick swipe after swipe), a second there,
    // and back to the top.
    for (int pass = 0; pass < 2; ++pass) {
      for (int i = 0; i <= 120; ++i) {
        const float v = static_cast<float>(i) / 120.0f;
        scroll->SetVerticalNormalizedPosition(pass == 0 ? 1.0f - v : v);
        f.scrollWorstMs = std::max(f.scrollWorstMs, Step(e, r));
        most = std::max(most, gal->LoadedCells());
        peak = std::max(peak, RssMb());
      }
      for (int i = 0; i < 60; ++i) {
        f.scrollWorstMs = std::max(f.scrollWorstMs, Step(e, r));
        peak = std::max(peak, RssMb());
      }
    }
  }
  f.addedMb = peak - base;
  f.mostLoaded = most;
  return f;
}

void BM_GalleryOpen(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const int drinks = static_cast<int>(state.range(2));
  const bool again = state.range(3) != 0;
  // Named by the case alone, so `/again` finds the drinks of the run before
  // it even in a process of its own (the memory figure is only clean in a
  // fresh process: memory freed by an earlier case is reused by the next).
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("bench_gallery_" + std::to_string(w) + "x" + std::to_string(h) + "_" +
                                     std::to_string(drinks));
  if (!again) FillDataDir(dir, drinks, w, h);
  Figures f;
  const std::filesystem::path empty = dir.string() + "_empty";
  std::filesystem::create_directories(empty);
  for (auto _ : state) {
    benchsupport::HeadlessGame game(w, h);
    if (const char* m = std::getenv("SLUSH_GALLERY_MAIN_THREAD"); m && *m == '1')
      PictureGallery::SetWorkerThreadForTests(false);  // the web build's way
    f = OpenAndScroll(game, dir.string(), empty.string());
  }
  std::filesystem::remove_all(empty);
  if (again) std::filesystem::remove_all(dir);
  state.counters["open_worst_ms"] = f.openWorstMs;
  state.counters["scroll_worst_ms"] = f.scrollWorstMs;
  state.counters["added_MB"] = f.addedMb;
  state.counters["most_loaded"] = f.mostLoaded;
  std::printf("gallery %dx%d %d drinks%s: open worst frame %.1f ms, scroll worst frame %.1f ms, memory added %.1f MB"
              " (%d cells loaded at most)%s\n",
              w, h, drinks, again ? " (again)" : " (first)", f.openWorstMs, f.scrollWorstMs, f.addedMb, f.mostLoaded,
              (w == 1080 && drinks == 60)
                  ? (std::max(f.openWorstMs, f.scrollWorstMs) <= 34.0 && f.addedMb <= 20.0 ? "  (goal: ok)"
                                                                                          : "  (goal: MISSED)")
                  : "");
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int wh : {540, 1080})
    for (int drinks : {0, 10, 30, 60})
      for (int again : {0, 1}) b->Args({wh, wh * 16 / 9, drinks, again});
  b->ArgNames({"w", "h", "drinks", "again"});
}
BENCHMARK(BM_GalleryOpen)->Apply(Sizes)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
