#pragma once
// The game as a whole-scene frame bench needs it: every component registered,
// the scene loader, the software renderer headless and installed, the UI,
// silent audio and an in-memory key-value store, with the log at warnings so
// the report stays readable. Members in the order the frame needs them; the
// destructor shuts down in the reverse order (engine, audio, store, then the
// renderer before the engine object itself).
#include <memory>

#include "engine/audio/audio.h"
#include "engine/content/scene_loader.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/kv_store.h"
#include "engine/render/renderer.h"
#include "engine/ui/event_system.h"
#include "game/register.h"

namespace benchsupport {

// A base, so the log level is set before the engine member exists: its own
// start-up lines are below warnings too.
struct QuietLog {
  QuietLog() { eng::SetMinLogLevel(eng::LogLevel::Warning); }
};

class HeadlessGame : private QuietLog {
 public:
  // The offscreen screen is width x height pixels.
  explicit HeadlessGame(int width = 540, int height = 960) {
    RegisterAllComponents();
    eng::InstallSceneLoader(engine);
    eng::RendererOptions ro;
    ro.headless = true;
    ro.width = width;
    ro.height = height;
    renderer = eng::Renderer::Create(ro);
    renderer->Install(engine);
    eng::ui::InstallUi(engine);
    eng::AudioOptions ao;
    ao.silent = true;
    eng::InitAudio(ao);
    eng::SetPrefs(std::make_unique<eng::KeyValueStore>(""));
  }
  ~HeadlessGame() {
    engine.Shutdown();
    eng::ShutdownAudio();
    eng::SetPrefs(nullptr);
  }
  HeadlessGame(const HeadlessGame&) = delete;
  HeadlessGame& operator=(const HeadlessGame&) = delete;

  eng::Engine engine;
  std::unique_ptr<eng::Renderer> renderer;
};

}  // namespace benchsupport
