#include "app/runner.h"

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/autoplay.h"
#include "app/frame_stats.h"
#include "app/platform_sdl.h"
#include "app/screenshots.h"
#include "engine/audio/audio.h"
#include "engine/content/scene_loader.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/data_dir.h"
#include "engine/platform/kv_store.h"
#include "engine/platform/open_url.h"
#include "engine/render/png.h"
#include "engine/render/renderer.h"
#include "engine/render/svg.h"
#include "engine/ui/event_system.h"
#include "game/register.h"
#include "game/shell/publisher/constant.h"
#include "game/state/game_data.h"

namespace {

using Clock = std::chrono::steady_clock;

// CPU time of this thread: a frame waiting for vsync costs nothing here.
double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void OpenStore(const RunOptions& o) {
  std::string dir = o.dataDir.empty() ? eng::DefaultDataDir() : o.dataDir;
  if (dir.empty() || !eng::EnsureDirectory(dir)) {
    LOG_ERROR("no usable data directory (\"" << dir << "\"); progress is kept in memory only");
    return;
  }
  auto store = std::make_unique<eng::KeyValueStore>(dir);
  store->Load();
  eng::SetPrefs(std::move(store));
}

}  // namespace

int RunGame(const RunOptions& o) {
  if (o.verbose) eng::SetMinLogLevel(eng::LogLevel::Debug);
  eng::Engine engine;
  if (o.seedSet) engine.Seed(o.seed);
  RegisterAllComponents();
  eng::InstallSceneLoader(engine);

  eng::RendererOptions ro;
  ro.headless = o.headless;
  ro.width = o.width;
  ro.height = o.height;
  ro.vsync = o.fixedDt <= 0.0;
  auto renderer = eng::Renderer::Create(ro);
  if (!renderer) return 1;
  renderer->Install(engine);
  eng::ui::InstallUi(engine);
  eng::AudioOptions ao;
  ao.silent = o.headless;
  eng::InitAudio(ao);
  eng::SetOpenUrlEnabled(!o.headless && o.autoplay.empty());  // store pages only from a window, never from the bot
  OpenStore(o);
  GameData::Init();
  Constant::SetDesktopChannel(o.channel);

  ScreenshotPlan shots(o.screenshotDir, o.screenshotEvery);
  if (shots.enabled() && !eng::EnsureDirectory(o.screenshotDir)) {
    std::fprintf(stderr, "slush: cannot create the screenshot directory \"%s\"\n", o.screenshotDir.c_str());
    return 2;
  }
  // Art the last scene drew stays cached until the next scene has woken and
  // taken what it shares; then what only the caches hold goes, so memory
  // follows the current scene instead of every scene seen so far, except
  // the latest vector rasters up to a budget: a scene opened again (home
  // after each drink, the cup scene each play-through) finds its art made
  // instead of rasterising it all in its first frame.
  engine.AddSceneLoadedListener([](const std::string&) {
    constexpr size_t kKeptSvgBytes = 32u << 20;
    eng::TrimSvgCache(kKeptSvgBytes);
    eng::TrimPngCache();
  });
  engine.AddSceneLoadedListener(
      [&](const std::string& name) { shots.SceneWoke(name, engine.time().unscaledTime); });
  if (o.logScenes) {
    engine.AddSceneLoadedListener([&engine](const std::string& name) {
      std::printf("scene %s t=%.3f\n", name.c_str(), engine.time().unscaledTime);
      std::fflush(stdout);
    });
  }
  // The bot drives the game from a Phase::Input hook inside Frame() (see
  // app/autoplay.h); a missing or broken plan stops the run before it starts.
  std::unique_ptr<autoplay::Driver> bot;
  if (!o.autoplay.empty()) {
    std::string err;
    bot = autoplay::StartAutoplay(engine, o, err);
    if (!bot) {
      LOG_ERROR(err);
      return autoplay::kExitBadPlan;
    }
    bot->Install();
  }

  if (o.scene.empty()) InstallLaunchHook(engine);
  const std::string first = o.scene.empty() ? "health" : o.scene;
  if (!engine.LoadScene(first)) return 1;

  FrameStats stats;
  // A window draws every frame; headless draws only for screenshots, so
  // --stats draws headless frames too (at the render step, as a window
  // would): a frame's CPU time then includes its drawing.
  const bool drawsEveryFrame = !o.headless || o.stats;
  int statsDrawHook = -1;
  if (o.stats && o.headless)
    statsDrawHook = engine.AddPhaseHook(eng::Phase::Render, [&renderer] { renderer->RenderFrame(); });
  const double framePeriod = 1.0 / 60.0;
  auto last = Clock::now();
  bool firstFrame = true;
  std::string stopReason = "the game quit";
  while (!engine.quitRequested()) {
    auto now = Clock::now();
    double real = std::chrono::duration<double>(now - last).count();
    last = now;
    double dt = firstFrame ? 0.0 : (o.fixedDt > 0.0 ? o.fixedDt : real);
    firstFrame = false;

    const eng::SvgRasterTally svg0 = eng::SvgRasters();
    double cpu0 = ThreadCpuSeconds();
    engine.Frame(dt);
    double cpu = ThreadCpuSeconds() - cpu0;
    if (o.stats) {
      stats.Add(engine.activeSceneName(), cpu, drawsEveryFrame);
      // SLUSH_SLOW_FRAME_MS=N: name each frame over N ms (to find what spikes).
      static const double slowMs = std::getenv("SLUSH_SLOW_FRAME_MS") ? std::atof(std::getenv("SLUSH_SLOW_FRAME_MS")) : 0.0;
      if (slowMs > 0.0 && cpu * 1000.0 > slowMs) {
        const eng::SvgRasterTally svg1 = eng::SvgRasters();
        std::fprintf(stderr, "slow frame scene=%s t=%.3f cpu=%.2fms svg=%llu (%.2fms)\n", engine.activeSceneName().c_str(),
                     engine.time().unscaledTime, cpu * 1000.0, static_cast<unsigned long long>(svg1.count - svg0.count),
                     (svg1.seconds - svg0.seconds) * 1000.0);
      }
      // Outside the timed part: a read of /proc costs a few microseconds.
      if (engine.time().frameCount % 30 == 1) stats.NoteRss(engine.activeSceneName(), CurrentRssKiB());
      if (drawsEveryFrame) stats.SetLaunchSeconds(SecondsSinceProcessStart());
    }
    std::string shot = shots.Due(engine.activeSceneName(), engine.time().unscaledTime);
    if (!shot.empty()) renderer->SaveScreenshot(shot);

    PlatformEvents pe = PumpPlatformEvents(engine);
    if (pe.focusLost) eng::Prefs().Flush();
    if (pe.quit) {
      stopReason = "the window closed";
      break;
    }

    if (o.seconds > 0.0 && engine.time().unscaledTime + 1e-6 >= o.seconds) {
      stopReason = "--seconds ran out";
      break;
    }
    if (o.fixedDt <= 0.0 && o.headless) {
      // Headless real-time runs pace themselves at 60 Hz (a window waits for vsync).
      auto next = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(framePeriod));
      std::this_thread::sleep_until(next);
    }
  }

  if (statsDrawHook >= 0) engine.RemovePhaseHook(statsDrawHook);
  int exitCode = 0;
  if (bot) {
    if (bot->outcome() == autoplay::Driver::Outcome::Running)
      bot->RunEnded(stopReason);
    exitCode = bot->ExitCode();
    if (exitCode != 0 && shots.enabled()) renderer->SaveScreenshot(o.screenshotDir + "/autoplay-failure.png");
    bot.reset();
  }

  engine.Shutdown();
  eng::ShutdownAudio();
  renderer.reset();
  eng::Prefs().Flush();
  if (o.stats) std::fputs(stats.Report().c_str(), stdout);
  return exitCode;
}
