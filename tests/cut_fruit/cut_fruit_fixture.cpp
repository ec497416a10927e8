/*
 * Builds a fresh engine for each test and drives it frame by frame. Boot resets the game's static
 * state and then creates the engine, Open loads the scene into it, and the waiting and touch
 * helpers all advance that same engine. Input is handed over before a frame is run, so gestures
 * use up game time too.
 */
#include "tests/cut_fruit/cut_fruit_fixture.h"

#include <fstream>

#include "engine/content/scene_loader.h"
#include "engine/platform/kv_store.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "game/register.h"
#include "game/scenes/ice/knife.h"
#include "game/shell/block_clicks.h"
#include "game/shell/escape_button_manager.h"
#include "game/shell/level_transition.h"
#include "game/shell/menu_manager.h"
#include "game/state/game_data.h"
#include "game/state/localization.h"
#include "tests/support/scene_run.h"

namespace cutfruittest {

void CutFruitTest::Boot() {
  loaded_.clear();
  RegisterAllComponents();
  eng::SetPrefs(std::make_unique<eng::KeyValueStore>(""));
  GameData::ResetAllForTests();
  LocalizationManager::ResetForTests();
  // These statics outlive the engine, so a menu, back-key entry or drag flag left by one test
  // would otherwise show up in the next.
  MenuManager::activeMenu.clear();
  EscapeButtonManager::EscapeButonFunctionStack.clear();
  EscapeButtonManager::bDisableEsc = false;
  LevelTransition::nextLevelName.clear();
  Knife::bEnableDrag = false;
  eng::ui::ResetInput();
  engine_ = std::make_unique<eng::Engine>();
  eng::InstallSceneLoader(*engine_);
  eng::ui::InstallUi(*engine_);
  eng::ui::SetScreenSize(540, 960);
  engine_->AddSceneLoadedListener([this](const std::string& name) { loaded_.push_back(name); });
}

void CutFruitTest::Halt() {
  // The engine goes first, while the prefs and game data its objects may use still exist.
  engine_->Shutdown();
  engine_.reset();
  eng::ui::ResetInput();
  eng::SetPrefs(nullptr);
  GameData::ResetAllForTests();
}

void CutFruitTest::Open(int flavor, const std::function<void(nlohmann::json&)>& edit) {
  // Set before loading, so the scene already finds the choice when it starts.
  GameData::selectedFlavor = flavor;
  if (!edit) {
    ASSERT_TRUE(engine_->LoadScene("CutFruit"));
  } else {
    // Only the parsed copy is edited, never the file on disk.
    std::ifstream in("assets/scenes/CutFruit.json");
    nlohmann::json j = nlohmann::json::parse(in);
    edit(j);
    std::vector<std::unique_ptr<eng::GameObject>> roots;
    ASSERT_TRUE(eng::BuildSceneFromText("CutFruit.json", j.dump(), roots));
    engine_->SetSceneNow("CutFruit", std::move(roots));
  }
  // A frame of zero length runs the scene once without advancing the clock.
  engine_->Frame(0.0);
  eng::ui::RefreshUi();
}

void CutFruitTest::Frames(int n) {
  for (int i = 0; i < n; ++i) engine_->Frame(kFrame);
}

bool CutFruitTest::RunUntil(const std::function<bool()>& pred, double maxSeconds) {
  return testsupport::RunFramesUntil(*engine_, pred, maxSeconds, kFrame);
}

bool CutFruitTest::UntilReady(double maxSeconds) {
  return RunUntil(
      [&] {
        const BlockClicks* b = BlockClicks::Instance();
        // The scene name is tested first because Scene() records a failure when no CutFruitScene
        // exists. A missing blocker counts as not blocking.
        return Active() == "CutFruit" && Scene().bMoveKnife && Knife::bEnableDrag && !(b && b->IsBlocking());
      },
      maxSeconds);
}

CutFruitScene& CutFruitTest::Scene() const {
  auto* s = engine_->FindObjectOfType<CutFruitScene>();
  EXPECT_NE(s, nullptr);
  return *s;
}

eng::Vec2 CutFruitTest::ViewPx(float fx, float fy) {
  eng::Rect v = eng::ui::ViewRect();
  // Fractions are not clamped: -0.3 gives a point below the view.
  return {v.x + fx * v.width, v.y + fy * v.height};
}

void CutFruitTest::Swipe(eng::Vec2 from, eng::Vec2 to, int frames, bool release, int id) {
  eng::ui::QueuePointerEvent({eng::ui::RawPointerKind::Down, id, eng::PointerButton::Left, from});
  engine_->Frame(kFrame);
  for (int i = 1; i <= frames; ++i) {
    // Counting from 1 makes the last step land exactly on `to`. With 24 frames and a release, the
    // swipe takes 26 frames.
    const float t = static_cast<float>(i) / static_cast<float>(frames);
    eng::ui::QueuePointerEvent({eng::ui::RawPointerKind::Move, id, eng::PointerButton::Left, eng::Vec2::Lerp(from, to, t)});
    engine_->Frame(kFrame);
  }
  if (release) {
    eng::ui::QueuePointerEvent({eng::ui::RawPointerKind::Up, id, eng::PointerButton::Left, to});
    engine_->Frame(kFrame);
  }
}

void CutFruitTest::Tap(const std::string& path) {
  // Brings the layout up to date before the rectangle's centre is read.
  eng::ui::RefreshUi();
  eng::GameObject* o = Obj(path);
  auto* rt = o ? o->GetComponent<eng::RectTransform>() : nullptr;
  ASSERT_NE(rt, nullptr) << path;
  const eng::Vec2 p = rt->ScreenRect().center();
  eng::ui::PointerDown(p);
  engine_->Frame(kFrame);
  eng::ui::PointerUp(p);
  engine_->Frame(kFrame);
}

}  // namespace cutfruittest
