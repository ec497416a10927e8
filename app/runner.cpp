#include "app/runner.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "app/frame_stats.h"
#include "engine/content/scene_loader.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/data_dir.h"
#include "engine/platform/kv_store.h"
#include "game/register.h"
#include "game/shell/publisher/constant.h"
#include "game/state/game_data.h"

namespace {

using Clock = std::chrono::steady_clock;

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
  eng::Engine engine;
  if (o.seedSet) engine.Seed(o.seed);
  RegisterGameComponents();
  eng::InstallSceneLoader(engine);
  OpenStore(o);
  GameData::Init();
  Constant::SetDesktopChannel(o.channel);

  if (o.logScenes) {
    engine.AddSceneLoadedListener([&engine](const std::string& name) {
      std::printf("scene %s t=%.3f\n", name.c_str(), engine.time().unscaledTime);
      std::fflush(stdout);
    });
  }
  if (!o.autoplay.empty()) {
    std::fprintf(stderr, "slush: autoplay plan \"%s\" is not available in this build\n", o.autoplay.c_str());
    return 2;
  }

  if (o.scene.empty()) InstallLaunchHook(engine);
  const std::string first = o.scene.empty() ? "health" : o.scene;
  if (!engine.LoadScene(first)) return 1;

  FrameStats stats;
  const double framePeriod = 1.0 / 60.0;
  auto last = Clock::now();
  bool firstFrame = true;
  while (!engine.quitRequested()) {
    auto now = Clock::now();
    double real = std::chrono::duration<double>(now - last).count();
    last = now;
    double dt = firstFrame ? 0.0 : (o.fixedDt > 0.0 ? o.fixedDt : real);
    firstFrame = false;

    auto cpu0 = Clock::now();
    engine.Frame(dt);
    double cpu = std::chrono::duration<double>(Clock::now() - cpu0).count();
    if (o.stats) stats.Add(engine.activeSceneName(), cpu);

    if (o.seconds > 0.0 && engine.time().unscaledTime + 1e-6 >= o.seconds) break;
    if (o.fixedDt <= 0.0) {
      // Headless real-time runs pace themselves at 60 Hz.
      auto next = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(framePeriod));
      std::this_thread::sleep_until(next);
    }
  }

  engine.Shutdown();
  eng::Prefs().Flush();
  if (o.stats) std::fputs(stats.Report().c_str(), stdout);
  return 0;
}
