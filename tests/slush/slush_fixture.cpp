/*
 * Gives each test a fresh engine whose scene is built from JSON text held in memory. SetUp
 * registers component types and installs a scene builder, Open stores the text and loads it
 * through that builder, and the stepping helpers then advance the engine frame by frame. Game
 * state and the active menu are static, so they are cleared on both sides of a test.
 */
#include "tests/slush/slush_fixture.h"

#include "engine/anim/register.h"
#include "engine/audio/register.h"
#include "engine/content/scene_loader.h"
#include "engine/physics/register.h"
#include "engine/platform/kv_store.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/register.h"
#include "game/register.h"
#include "game/shell/menu_manager.h"
#include "game/state/game_data.h"

namespace slushtest {

void SlushTest::SetUp() {
  eng::RegisterRenderComponents();
  eng::RegisterUiComponents();
  eng::RegisterAnimComponents();
  eng::RegisterAudioComponents();
  eng::RegisterPhysicsComponents();
  RegisterGameComponents();
  eng::RegisterComponent<SceneProbe>();
  eng::ui::InstallUi(engine_);
  eng::ui::SetScreenSize(1080, 1920);
  eng::SetPrefs(std::make_unique<eng::KeyValueStore>(""));
  GameData::ResetAllForTests();
  MenuManager::activeMenu.clear();
  // The lambda reads sceneText_ when a scene loads, not now, so Open must fill it before calling
  // LoadScene.
  engine_.SetSceneBuilder([this](const std::string& name, std::vector<std::unique_ptr<eng::GameObject>>& roots) {
    return eng::BuildSceneFromText(name + ".json", sceneText_, roots);
  });
}

void SlushTest::TearDown() {
  engine_.Shutdown();
  eng::ui::ResetInput();
  eng::SetPrefs(nullptr);
  GameData::ResetAllForTests();
  MenuManager::activeMenu.clear();
}

void SlushTest::Open(const std::string& objects) {
  // The camera entry ends in a comma, so `objects` must continue the list and finish without one.
  sceneText_ = R"({"objects": [
    {"name": "Main Camera", "position": [0, 0, -10], "components": [{"type": "Camera"}, {"type": "SceneProbe"}]},
    )" + objects + "]}";
  // A failed ASSERT returns from Open only; the calling test carries on.
  ASSERT_TRUE(engine_.LoadScene("SlushTest"));
  engine_.Frame(1.0 / 60.0);
  eng::ui::RefreshUi();
}

void SlushTest::Frames(int n, double dt) {
  for (int i = 0; i < n; ++i) engine_.Frame(dt);
}

void SlushTest::Run(double seconds, double dt) {
  // The 1e-9 absorbs rounding in the summed time: 0.5 s at 1/60 takes 30 frames, not a 31st.
  const double end = eng::Time().time + seconds - 1e-9;
  while (eng::Time().time < end) engine_.Frame(dt);
}

eng::GameObject* SlushTest::Obj(const std::string& path) const {
  eng::GameObject* g = engine_.FindByPath(path);
  // A missing path fails the test but still returns null to the caller.
  EXPECT_NE(g, nullptr) << path;
  return g;
}

SceneProbe& SlushTest::Probe() const { return *Obj("Main Camera")->GetComponent<SceneProbe>(); }

eng::Vec2 SlushTest::Screen(eng::Vec2 world) { return eng::ui::WorldToScreen(world); }

std::string SlushTest::SoundManagerJson() {
  // Looping, so that isPlaying() tells whether Play was called whether or
  // not the clips have been synthesised yet.
  return R"({"name": "SoundManager", "components": [{"type": "SoundManager",
      "Straw": "SoundManager/Straw", "ButtonClick2": "SoundManager/Click2"}], "children": [
      {"name": "Straw", "components": [{"type": "AudioSource", "clip": "straw", "loop": true}]},
      {"name": "Click2", "components": [{"type": "AudioSource", "clip": "button_click2", "loop": true}]}]},
    )";
}

}  // namespace slushtest
