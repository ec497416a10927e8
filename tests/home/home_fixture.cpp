/*
 * Starts, drives and ends the app for the home tests, with the key-value store in a temporary
 * directory. SetUp registers the components and opens a first store; each Start() then quits the
 * run before it, puts the process-wide state back, reloads the store from disk and builds a new
 * engine. Tests move the clock with Frames and RunUntil, and send input with Tap and BackKey. The
 * Disk functions read the directory through a store of their own, so they show what was flushed
 * and not what is only in memory.
 */
#include "tests/home/home_fixture.h"

#include "engine/anim/register.h"
#include "engine/audio/audio.h"
#include "engine/audio/register.h"
#include "engine/content/scene_loader.h"
#include "engine/platform/kv_store.h"
#include "engine/platform/open_url.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/register.h"
#include "game/register.h"
#include "game/shell/escape_button_manager.h"
#include "game/shell/level_transition.h"
#include "game/shell/menu_manager.h"
#include "game/shell/parental_gate.h"
#include "game/shell/publisher/constant.h"
#include "game/shell/rate.h"
#include "game/shell/sound_manager.h"
#include "game/state/game_data.h"
#include "game/state/localization.h"
#include "tests/support/scene_run.h"

namespace hometest {

void HomeTest::SetUp() {
  dir_ = testsupport::FreshTempDir("slush-home");
  eng::RegisterRenderComponents();
  eng::RegisterUiComponents();
  eng::RegisterAnimComponents();
  eng::RegisterAudioComponents();
  RegisterAllComponents();  // scenes the home screen leads to use physics too
  eng::SetOpenUrlEnabled(false);
  ParentalGate::bGateEnabled = true;
  // This store exists before the first Start(), so a test can put keys in it as if an earlier run
  // had left them.
  auto store = std::make_unique<eng::KeyValueStore>(dir_.string());
  store->Load();
  eng::SetPrefs(std::move(store));
}

void HomeTest::TearDown() {
  // Quit() flushes through eng::Prefs(), so it has to come before the store is taken away, and the
  // directory goes last.
  Quit();
  eng::SetPrefs(nullptr);
  Constant::SetDesktopChannel("");
  std::filesystem::remove_all(dir_);
}

void HomeTest::Start(const std::string& channel, const std::string& first, bool launchHook) {
  // Flushes keys the test has set since the last run; the store loaded below would not have them
  // otherwise.
  Quit();
  // Process-wide state as a new process has it.
  testsupport::ResetShellStatics();
  MenuManager::bFirstLoadMainScene = true;
  EscapeButtonManager::bDisableEsc = false;
  Rate::alreadyRated = 0;
  Rate::appStartedNumber = 0;
  LocalizationManager::ResetForTests();
  GameData::ResetAllForTests();
  eng::ui::ResetInput();
  eng::ui::Settings().multiTouchEnabled = true;

  auto store = std::make_unique<eng::KeyValueStore>(dir_.string());
  store->Load();
  eng::SetPrefs(std::move(store));
  GameData::Init();
  Constant::SetDesktopChannel(channel);

  engine_ = std::make_unique<eng::Engine>();
  eng::InstallSceneLoader(*engine_);
  eng::ui::InstallUi(*engine_);
  eng::ui::SetScreenSize(540, 960);
  loaded_.clear();
  loadedAt_.clear();
  // Added before LoadScene, so the first scene is entry 0 of both lists and later times can be
  // measured from it.
  engine_->AddSceneLoadedListener([this](const std::string& name) {
    loaded_.push_back(name);
    loadedAt_.push_back(engine_->time().unscaledTime);
  });
  if (launchHook) InstallLaunchHook(*engine_);
  ASSERT_TRUE(engine_->LoadScene(first)) << first;
  engine_->Frame(0.0);
  eng::ui::RefreshUi();
}

void HomeTest::Quit() {
  if (engine_) {
    engine_->Shutdown();
    engine_.reset();
    eng::ui::ResetInput();
  }
  // Outside the check for an engine: keys set before the first start must reach the disk too.
  eng::Prefs().Flush();
}

void HomeTest::Frames(int n) {
  for (int i = 0; i < n; ++i) engine_->Frame(kFrame);
}

bool HomeTest::RunUntil(const std::function<bool()>& pred, double maxSeconds) {
  return testsupport::RunClockUntil(*engine_, pred, maxSeconds, kFrame);
}

void HomeTest::ReachHome(const std::string& channel) {
  Start(channel);
  ASSERT_TRUE(RunUntil([&] { return engine_->activeSceneName() == "HomeScene"; }, 10.0));
  ASSERT_TRUE(RunUntil([&] { return !Blocking(); }, 3.0)) << "the first-visit block ends";
}

eng::GameObject* HomeTest::Obj(const std::string& path) const { return engine_->FindByPath(path); }

bool HomeTest::Active(const std::string& path) const {
  eng::GameObject* o = Obj(path);
  return o && o->activeInHierarchy();
}

bool HomeTest::Blocking() const { return testsupport::InputBlocked(); }

void HomeTest::Tap(const std::string& path) {
  // Brings the layout up to date, since the tap goes to a screen point worked out from the
  // rectangle.
  eng::ui::RefreshUi();
  eng::GameObject* o = Obj(path);
  auto* rt = o ? o->GetComponent<eng::RectTransform>() : nullptr;
  // A failed ASSERT leaves only Tap(); the calling test runs on.
  ASSERT_NE(rt, nullptr) << path;
  eng::Vec2 p = rt->ScreenRect().center();
  eng::ui::PointerDown(p);
  // Press and release fall in separate frames, so one tap moves the clock by two frames.
  engine_->Frame(kFrame);
  eng::ui::PointerUp(p);
  engine_->Frame(kFrame);
}

void HomeTest::BackKey() {
  eng::ui::QueueBackKey();
  engine_->Frame(kFrame);
}

int HomeTest::DiskInt(const std::string& key, int def) const {
  eng::KeyValueStore s(dir_.string());
  s.Load();
  return s.GetInt(key, def);
}

std::string HomeTest::DiskString(const std::string& key, const std::string& def) const {
  eng::KeyValueStore s(dir_.string());
  s.Load();
  return s.GetString(key, def);
}

bool HomeTest::DiskHas(const std::string& key) const {
  eng::KeyValueStore s(dir_.string());
  s.Load();
  return s.HasKey(key);
}

}  // namespace hometest
