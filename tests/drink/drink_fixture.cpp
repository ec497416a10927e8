/*
 * Drives real scene files from tests with no window. SetUp puts process-wide state at a known
 * start, one of the Open methods builds the engine and loads a scene, and the helpers then advance
 * it in fixed kFrame steps. A touch is queued with the UI first and the frame run right after it
 * lets the scene react, so its effect can be checked once Press, Move or Release returns. An Open
 * method has to come before the other helpers, which dereference engine_. TearDown then drops the
 * engine, the input state and the globals.
 */
#include "tests/drink/drink_fixture.h"

#include "engine/anim/register.h"
#include "engine/audio/register.h"
#include "engine/content/scene_loader.h"
#include "engine/core/game_object.h"
#include "engine/physics/register.h"
#include "engine/platform/kv_store.h"
#include "engine/platform/open_url.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/register.h"
#include "engine/ui/ui_render.h"
#include "game/picture/dialog_save_picture_manager.h"
#include "game/register.h"
#include "game/scenes/slush/drink_slush_scene.h"
#include "game/shell/escape_button_manager.h"
#include "game/shell/level_transition.h"
#include "game/shell/menu_manager.h"
#include "game/shell/publisher/constant.h"
#include "game/shell/sound_manager.h"
#include "game/state/game_data.h"
#include "game/state/localization.h"
#include "tests/support/scene_run.h"

namespace drinktest {

void DrinkTest::SetUp() {
  dir_ = testsupport::FreshTempDir("slush-drink");
  RegisterAllComponents();
  eng::SetOpenUrlEnabled(false);
  testsupport::ResetShellStatics();
  MenuManager::bFirstLoadMainScene = true;
  EscapeButtonManager::bDisableEsc = false;
  LocalizationManager::ResetForTests();
  GameData::ResetAllForTests();
  auto store = std::make_unique<eng::KeyValueStore>(dir_.string());
  store->Load();
  // The store is loaded and installed before GameData::Init, so Init runs with this test's own
  // temporary store in place.
  eng::SetPrefs(std::move(store));
  GameData::Init();
  Constant::SetDesktopChannel("");
}

void DrinkTest::TearDown() {
  // engine_ may be null here: a test can shut the engine down and reset it itself, as the straw
  // test does after each case.
  if (engine_) {
    engine_->Shutdown();
    // The UI was attached to this renderer by reference, so it is detached before the renderer is
    // destroyed.
    if (renderer_) eng::ui::DetachFromRenderer();
    renderer_.reset();
    engine_.reset();
  }
  eng::ui::ResetInput();
  eng::SetPrefs(nullptr);
  GameData::ResetAllForTests();
  MenuManager::activeMenu.clear();
  std::filesystem::remove_all(dir_);
}

void DrinkTest::OpenAfterTheLaunchScreen() {
  Open("health");
  RunFor(0.2);
  ASSERT_NE(SoundManager::Instance(), nullptr);
  engine_->LoadScene("DrinkSlush");
  // The name is compared first: until the switch happens the launch scene is active, and Scene()
  // dereferences a component that belongs to the drinking scene.
  ASSERT_TRUE(RunUntil([&] { return engine_->activeSceneName() == "DrinkSlush" && Scene().bEnableDrink; }, 5.0));
}

void DrinkTest::Open(const std::string& scene) {
  engine_ = std::make_unique<eng::Engine>();
  eng::InstallSceneLoader(*engine_);
  eng::ui::InstallUi(*engine_);
  eng::ui::ResetInput();
  eng::ui::SetScreenSize(540, 960);
  // A failed ASSERT returns from this method only; the calling test carries on.
  ASSERT_TRUE(engine_->LoadScene(scene)) << scene;
  engine_->Frame(0.0);
  eng::ui::RefreshUi();
  if (scene == "DrinkSlush") {
    ASSERT_TRUE(RunUntil([&] { return Scene().bEnableDrink; }, 5.0));
  }
}

void DrinkTest::OpenWithRenderer(const std::string& scene) {
  engine_ = std::make_unique<eng::Engine>();
  renderer_ = eng::Renderer::Create({.headless = true, .width = 540, .height = 960});
  ASSERT_TRUE(renderer_);
  eng::InstallSceneLoader(*engine_);
  eng::ui::InstallUi(*engine_);
  eng::ui::AttachToRenderer(*renderer_);
  eng::ui::ResetInput();
  ASSERT_TRUE(engine_->LoadScene(scene)) << scene;
  engine_->Frame(0.0);
  eng::ui::RefreshUi();
  if (scene == "DrinkSlush") {
    ASSERT_TRUE(RunUntil([&] { return Scene().bEnableDrink; }, 5.0));
  }
}

void DrinkTest::Frames(int n) {
  for (int i = 0; i < n; ++i) engine_->Frame(kFrame);
}

bool DrinkTest::RunUntil(const std::function<bool()>& pred, double maxSeconds) {
  return testsupport::RunClockUntil(*engine_, pred, maxSeconds, kFrame);
}

eng::GameObject* DrinkTest::Obj(const std::string& path) const { return engine_->FindByPath(path); }

DrinkSlushScene& DrinkTest::Scene() const {
  auto* s = Obj("Main Camera")->GetComponent<DrinkSlushScene>();
  EXPECT_NE(s, nullptr);
  return *s;
}

// Refreshes the layout before measuring, so the point matches where the object is now. A missing
// object fails the test with its path and gives the zero point.
eng::Vec2 DrinkTest::Centre(const std::string& path) const {
  eng::ui::RefreshUi();
  eng::GameObject* o = Obj(path);
  auto* rt = o ? o->GetComponent<eng::RectTransform>() : nullptr;
  EXPECT_NE(rt, nullptr) << path;
  return rt ? rt->ScreenRect().center() : eng::Vec2{};
}

void DrinkTest::Press(eng::Vec2 p) {
  eng::ui::PointerDown(p);
  engine_->Frame(kFrame);
}
void DrinkTest::Move(eng::Vec2 p) {
  eng::ui::PointerMove(p);
  engine_->Frame(kFrame);
}
void DrinkTest::Release(eng::Vec2 p) {
  eng::ui::PointerUp(p);
  engine_->Frame(kFrame);
}

// Measures the point once, so a button that moves under the press is still released where it was
// pressed. Takes two frames.
void DrinkTest::Tap(const std::string& path) {
  const eng::Vec2 p = Centre(path);
  Press(p);
  Release(p);
}

float DrinkTest::SlushY() const {
  return Obj("Canvas/Drink/SlushMask/SlushImage")->GetComponent<eng::RectTransform>()->anchoredPosition.y;
}
float DrinkTest::CopySlushY() const {
  return Obj("CaptureCanvas/SC_Drink/SC_SlushMask/SC_SlushImage")->GetComponent<eng::RectTransform>()->anchoredPosition.y;
}

void DrinkTest::DrinkToTheEnd() {
  const eng::Vec2 p = Centre("Canvas/Drink/TouchTarget");
  Press(p);
  // At 0.15 heights a second a full slush lasts about 6.7 s; 12 s leaves room for the pop-up.
  ASSERT_TRUE(RunUntil([] { return MenuManager::activeMenu == "PopUpReplay"; }, 12.0));
  Release(p);
  // Let the window finish opening (input stays blocked while it animates).
  RunFor(1.0);
}

}  // namespace drinktest
