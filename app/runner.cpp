#include "app/runner.h"

#include <time.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "app/autoplay.h"
#include "app/frame_stats.h"
#include "app/launch_guard.h"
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

// CPU time of this thread: a frame waiting for vsync costs nothing here. A
// browser's clock_gettime(CLOCK_THREAD_CPUTIME_ID) stands still, and its
// thread waits for nothing inside a frame (the page's frame callback returns
// first), so there the wall time of the frame is its cost.
double ThreadCpuSeconds() {
#ifdef __EMSCRIPTEN__
  return emscripten_get_now() * 1e-3;
#else
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
#endif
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

// One run of the game: Start, then Step once per frame while it returns
// true, then Finish. A desktop loops over Step itself; a browser calls it
// from its frame callback, so the page gets control back every frame.
class GameRun {
 public:
  explicit GameRun(const RunOptions& o) : o_(o), shots_(o.screenshotDir, o.screenshotEvery) {}
  // Set-up up to the first scene. -1 when frames may run, else the exit code
  // (Finish is not called then).
  int Start();
  // One frame and the platform's events; false when the run ends.
  bool Step();
  // Headless real-time runs pace themselves at 60 Hz (a window waits for
  // vsync; a browser calls Step at its own frame rate).
  void Pace();
  // Tear-down; the exit code.
  int Finish();

 private:
  const RunOptions o_;
  std::unique_ptr<eng::Engine> engine_;
  std::unique_ptr<eng::Renderer> renderer_;
  ScreenshotPlan shots_;
  std::unique_ptr<autoplay::Driver> bot_;
  FrameStats stats_;
  bool drawsEveryFrame_ = false;
  int statsDrawHook_ = -1;
  Clock::time_point last_, now_;
  bool firstFrame_ = true;
  std::string stopReason_ = "the game quit";
  LaunchGuard launch_;
  double errorShownAt_ = -1.0;  // unscaled time the launch error screen first showed
};

int GameRun::Start() {
  const RunOptions& o = o_;
  if (o.verbose) eng::SetMinLogLevel(eng::LogLevel::Debug);
  engine_ = std::make_unique<eng::Engine>();
  eng::Engine& engine = *engine_;
  if (o.seedSet) engine.Seed(o.seed);
  RegisterAllComponents();
  launch_.Install(engine);

  eng::RendererOptions ro;
  ro.headless = o.headless;
  ro.width = o.width;
  ro.height = o.height;
#ifdef __EMSCRIPTEN__
  // The browser's frame callback is the vsync. A swap interval of 0 would make
  // SDL move the main loop from requestAnimationFrame to setTimeout(0): frames
  // as fast as the page can run them, unpaced and mostly never shown.
  ro.vsync = true;
#else
  ro.vsync = o.fixedDt <= 0.0;
#endif
  renderer_ = eng::Renderer::Create(ro);
  if (!renderer_) return 1;
  renderer_->Install(engine);
  eng::ui::InstallUi(engine);
  eng::AudioOptions ao;
  ao.silent = o.headless;
  eng::InitAudio(ao);
  eng::SetOpenUrlEnabled(!o.headless && o.autoplay.empty());  // store pages only from a window, never from the bot
  OpenStore(o);
  GameData::Init();
  Constant::SetDesktopChannel(o.channel);

  if (shots_.enabled() && !eng::EnsureDirectory(o.screenshotDir)) {
    std::fprintf(stderr, "slush: cannot create the screenshot directory \"%s\"\n", o.screenshotDir.c_str());
    return 2;
  }
  // Art the last scene drew stays cached until the next scene has woken and
  // taken what it shares; then what only the caches hold goes, so memory
  // follows the current scene instead of every scene seen so far. Vector
  // rasters are kept per scene: those the new scene asked for on its last
  // visit stay (a transition rasterised them ahead, see LevelTransition).
  engine.AddSceneLoadedListener([](const std::string& name) {
    eng::SvgSceneLoaded(name);
    eng::TrimPngCache();
  });
#if defined(__GLIBC__)
  // What the scene change freed (the last scene's pictures, its rasters)
  // goes back to the system: glibc keeps freed heap pages of a long run
  // otherwise, and the resident size would grow play-through by play-through.
  engine.AddSceneLoadedListener([](const std::string&) { malloc_trim(0); });
#endif
  engine.AddSceneLoadedListener(
      [this](const std::string& name) { shots_.SceneWoke(name, engine_->time().unscaledTime); });
  if (o.stats) {
    // After the trims above: what the scene opened with.
    engine.AddSceneLoadedListener([this](const std::string& name) { stats_.NoteOpened(name, CurrentRssKiB()); });
  }
  if (o.logScenes) {
    engine.AddSceneLoadedListener([&engine](const std::string& name) {
      std::printf("scene %s t=%.3f\n", name.c_str(), engine.time().unscaledTime);
      std::fflush(stdout);
    });
  }
  // The bot drives the game from a Phase::Input hook inside Frame() (see
  // app/autoplay.h); a missing or broken plan stops the run before it starts.
  if (!o.autoplay.empty()) {
    std::string err;
    bot_ = autoplay::StartAutoplay(engine, o, err);
    if (!bot_) {
      LOG_ERROR(err);
      return autoplay::kExitBadPlan;
    }
    bot_->Install();
  }

  if (o.scene.empty()) InstallLaunchHook(engine);
  const std::string first = o.scene.empty() ? "health" : o.scene;
  if (!engine.LoadScene(first)) return 1;

  // A window draws every frame; headless draws only for screenshots, so
  // --stats draws headless frames too (at the render step, as a window
  // would): a frame's CPU time then includes its drawing.
  drawsEveryFrame_ = !o.headless || o.stats;
  if (o.stats && o.headless)
    statsDrawHook_ = engine.AddPhaseHook(eng::Phase::Render, [this] { renderer_->RenderFrame(); });
  last_ = Clock::now();
  return -1;
}

bool GameRun::Step() {
  const RunOptions& o = o_;
  eng::Engine& engine = *engine_;
  if (engine.quitRequested()) return false;
  now_ = Clock::now();
  double real = std::chrono::duration<double>(now_ - last_).count();
  last_ = now_;
  double dt = firstFrame_ ? 0.0 : (o.fixedDt > 0.0 ? o.fixedDt : real);
  firstFrame_ = false;

  const eng::SvgRasterTally svg0 = eng::SvgRasters();
  const Clock::time_point wall0 = Clock::now();
  double cpu0 = ThreadCpuSeconds();
  engine.Frame(dt);
  double cpu = ThreadCpuSeconds() - cpu0;
  if (o.stats) {
    stats_.Add(engine.activeSceneName(), cpu, drawsEveryFrame_);
    // SLUSH_SLOW_FRAME_MS=N: name each frame over N ms (to find what spikes).
    static const double slowMs = std::getenv("SLUSH_SLOW_FRAME_MS") ? std::atof(std::getenv("SLUSH_SLOW_FRAME_MS")) : 0.0;
    // The wall time too: a frame waiting for rasters made on other threads
    // spends no CPU time here, yet it is late all the same.
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    if (slowMs > 0.0 && std::max(cpu, wall) * 1000.0 > slowMs) {
      const eng::SvgRasterTally svg1 = eng::SvgRasters();
      std::fprintf(stderr, "slow frame scene=%s t=%.3f cpu=%.2fms wall=%.2fms svg=%llu (%.2fms) ahead=%llu (%.2fms, waited %.2fms)\n",
                   engine.activeSceneName().c_str(), engine.time().unscaledTime, cpu * 1000.0, wall * 1000.0,
                   static_cast<unsigned long long>(svg1.count - svg0.count), (svg1.seconds - svg0.seconds) * 1000.0,
                   static_cast<unsigned long long>(svg1.ahead - svg0.ahead), (svg1.aheadSeconds - svg0.aheadSeconds) * 1000.0,
                   (svg1.waitSeconds - svg0.waitSeconds) * 1000.0);
    }
    // Outside the timed part: a read of /proc costs a few microseconds.
    if (engine.time().frameCount % 30 == 1) {
      stats_.NoteRss(engine.activeSceneName(), CurrentRssKiB());
      const eng::TextureMemory m = eng::TextureMemoryNow();
      stats_.NoteTextures(engine.activeSceneName(),
                          {static_cast<long>(m.rgbaBytes / 1024), static_cast<long>(m.alphaBytes / 1024),
                           static_cast<long>(m.releasedBytes / 1024),
                           static_cast<long>(renderer_->DeviceTextureBytes() / 1024)});
    }
    if (drawsEveryFrame_) stats_.SetLaunchSeconds(SecondsSinceProcessStart());
  }
  std::string shot = shots_.Due(engine.activeSceneName(), engine.time().unscaledTime);
  if (!shot.empty()) renderer_->SaveScreenshot(shot);

  PlatformEvents pe = PumpPlatformEvents(engine);
  if (pe.focusLost) eng::Prefs().Flush();
  if (pe.quit) {
    stopReason_ = "the window closed";
    return false;
  }

  if (o.seconds > 0.0 && engine.time().unscaledTime + 1e-6 >= o.seconds) {
    stopReason_ = "--seconds ran out";
    return false;
  }
  if (launch_.failed() && engine.activeSceneName() == launch_.failedScene()) {
    if (errorShownAt_ < 0.0) errorShownAt_ = engine.time().unscaledTime;
    const double show = o.headless ? LaunchGuard::kHeadlessSeconds : LaunchGuard::kShowSeconds;
    if (engine.time().unscaledTime - errorShownAt_ >= show) {
      stopReason_ = "the game could not start";
      return false;
    }
  }
  return true;
}

void GameRun::Pace() {
  if (o_.fixedDt <= 0.0 && o_.headless) {
    constexpr double kFramePeriod = 1.0 / 60.0;
    auto next = now_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kFramePeriod));
    std::this_thread::sleep_until(next);
  }
}

int GameRun::Finish() {
  eng::Engine& engine = *engine_;
  if (statsDrawHook_ >= 0) engine.RemovePhaseHook(statsDrawHook_);
  int exitCode = 0;
  if (bot_) {
    if (bot_->outcome() == autoplay::Driver::Outcome::Running)
      bot_->RunEnded(stopReason_);
    exitCode = bot_->ExitCode();
    if (exitCode != 0 && shots_.enabled()) renderer_->SaveScreenshot(o_.screenshotDir + "/autoplay-failure.png");
    bot_.reset();
  }

  if (launch_.failed()) exitCode = 1;  // the game could not start
  engine.Shutdown();
  eng::ShutdownAudio();
  renderer_.reset();
  eng::Prefs().Flush();
  if (o_.stats) std::fputs(stats_.Report().c_str(), stdout);
  return exitCode;
}

#ifndef __EMSCRIPTEN__

}  // namespace

int RunGame(const RunOptions& o) {
  GameRun run(o);
  if (int code = run.Start(); code >= 0) return code;
  while (run.Step()) run.Pace();
  return run.Finish();
}

#else  // __EMSCRIPTEN__

// [SECTION] The browser's frame loop
//
// The browser calls WebFrame once per display frame (requestAnimationFrame:
// emscripten_set_main_loop_arg with fps 0), and main() returns to it at once
// (simulate_infinite_loop), so the page stays responsive and the tab can
// throttle a hidden game. Not ASYNCIFY: that would rewrite every function
// that may reach a sleep and grow the download, for a loop that is already
// one call per frame.
//
// A run that ends (the bot's plan ended, --seconds ran out) tears the game
// down, waits for the last write to the browser's storage, prints
// "slush: exit N" and exits with the code a desktop run would have; the page
// sees Module.onExit(N).
struct WebRun {
  explicit WebRun(const RunOptions& o) : run(o) {}
  GameRun run;
  enum class Stage { Start, Frames, Saving } stage = Stage::Start;
  int exitCode = 0;
};

void EndWebRun(WebRun* web, int code) {
  emscripten_cancel_main_loop();
  delete web;
  std::printf("slush: exit %d\n", code);
  std::fflush(stdout);
  emscripten_force_exit(code);
}

void WebFrame(void* arg) {
  auto* web = static_cast<WebRun*>(arg);
  switch (web->stage) {
    case WebRun::Stage::Start:
      if (int code = web->run.Start(); code >= 0) {
        // A page's exit runs no static destructors: what the store holds
        // unwritten is flushed here, as a desktop's exit would.
        eng::Prefs().Flush();
        web->exitCode = code;
        web->stage = WebRun::Stage::Saving;
        return;
      }
      InstallPageHooks();
      web->stage = WebRun::Stage::Frames;
      return;
    case WebRun::Stage::Frames:
      if (web->run.Step()) return;
      web->exitCode = web->run.Finish();
      web->stage = WebRun::Stage::Saving;
      [[fallthrough]];
    case WebRun::Stage::Saving:
      // Every write ends, answered or timed out (engine/platform/data_sync.cpp).
      if (eng::DataDirSyncing()) return;
      EndWebRun(web, web->exitCode);
      return;
  }
}

}  // namespace

int RunGame(const RunOptions& o) {
  // Each line reaches the console as it is printed.
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  emscripten_set_main_loop_arg(WebFrame, new WebRun(o), 0, 1);
  return 0;  // not reached: the browser owns the loop
}

#endif  // __EMSCRIPTEN__
