#pragma once
// The real "MakeIce" scene file, loaded by name as the game does (scene
// loader, transition, surviving sound manager), on a 1080 x 1920 screen
// without a renderer (one pixel per canvas unit), driven by raw pointer
// input through the event system at 60 Hz.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/content/scene_loader.h"
#include "engine/core/engine.h"
#include "engine/platform/kv_store.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/scroll_rect.h"
#include "game/register.h"
#include "game/scenes/ice/drag_item.h"
#include "game/scenes/ice/make_ice_scene.h"
#include "game/shell/block_clicks.h"
#include "game/shell/escape_button_manager.h"
#include "game/shell/level_transition.h"
#include "game/shell/menu_manager.h"
#include "game/shell/sound_manager.h"
#include "game/shell/tutorial.h"
#include "game/state/game_data.h"
#include "tests/support/scene_run.h"

namespace makeice {

constexpr double kDt = 1.0 / 60.0;
constexpr float kThresholdBefore = 10.0f;  // pixels, the engine's default
constexpr const char* kContent = "Canvas/Selector/ScrollRect/Content";
constexpr const char* kPitcher = "Canvas/PitcherHome/Pitcher";
constexpr const char* kMold = "Canvas/MoldEndPosition/Mold";

// The make-ice sounds (see LoopingSoundManagerScene).
inline const char* kSoundNames[] = {"ButtonClick", "ButtonClick2", "MoldSelected", "WaterSound", "ShowFreezer",
                                    "FreezerDoorOpen", "FreezerDoorClose", "FreezerOnSound", "ActionCompleted",
                                    "PopUpShow"};

class MakeIceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testsupport::FreshTempDir("slush-makeice");
    RegisterAllComponents();
    auto store = std::make_unique<eng::KeyValueStore>(dir_.string());
    store->Load();
    eng::SetPrefs(std::move(store));
    testsupport::ResetShellStatics();
    GameData::ResetAllForTests();
    DragItem::OneItemEnabledNo = -1;
    eng::ui::ResetInput();

    engine_ = std::make_unique<eng::Engine>();
    eng::InstallSceneLoader(*engine_);
    eng::ui::InstallUi(*engine_);
    eng::ui::SetScreenSize(1080, 1920);
    eng::ui::SetScreenDpi(eng::ui::kFallbackDpi);
    // The engine-wide drag threshold as the scenes before this one left it.
    eng::ui::Settings().dragThreshold = kThresholdBefore;
    engine_->AddSceneLoadedListener([this](const std::string& name) { loaded_.push_back(name); });
    std::vector<std::unique_ptr<eng::GameObject>> roots;
    ASSERT_TRUE(eng::BuildSceneFromText("sound_manager.json", testsupport::LoopingSoundManagerScene(kSoundNames), roots));
    engine_->SetSceneNow("Boot", std::move(roots));
    engine_->Frame(0.0);
    ASSERT_TRUE(engine_->LoadScene("MakeIce"));
    engine_->Frame(kDt);
    ASSERT_EQ(engine_->activeSceneName(), "MakeIce");
    eng::ui::RefreshUi();
    scene_ = engine_->FindByPath("Main Camera")->GetComponent<MakeIceScene>();
    ASSERT_NE(scene_, nullptr);
  }
  void TearDown() override {
    if (engine_) engine_->Shutdown();
    engine_.reset();
    eng::ui::ResetInput();
    eng::SetPrefs(nullptr);
    std::filesystem::remove_all(dir_);
  }

  void Frame() { engine_->Frame(kDt); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  // Runs frames until `seconds` of the unscaled clock have passed.
  void RunFor(double seconds) { Frames(static_cast<int>(seconds / kDt + 0.5)); }
  bool RunUntil(const std::function<bool()>& pred, double maxSeconds) {
    return testsupport::RunFramesUntil(*engine_, pred, maxSeconds, kDt);
  }

  eng::GameObject* Obj(const std::string& path) const { return engine_->FindByPath(path); }
  eng::Vec3 Pos(const std::string& path) const {
    eng::GameObject* g = Obj(path);
    EXPECT_NE(g, nullptr) << path;
    return g ? g->transform().position() : eng::Vec3{};
  }
  static eng::Vec2 Px(eng::Vec3 w) { return eng::ui::WorldToScreen({w.x, w.y}); }
  eng::ScrollRect& Scroll() const { return *scene_->scrollRect; }
  DragItem* Pitcher() const {
    eng::GameObject* g = Obj(kPitcher);
    return g ? g->GetComponent<DragItem>() : nullptr;
  }
  eng::AudioSource* Sound(const std::string& name) const {
    eng::GameObject* g = engine_->FindByPath("SoundManager/" + name);
    return g ? g->GetComponent<eng::AudioSource>() : nullptr;
  }
  void StopSounds() {
    for (const char* n : kSoundNames)
      if (eng::AudioSource* s = Sound(n)) s->Stop();
  }

  // [SECTION] The finger (raw input, one pointer).
  void Down(eng::Vec2 px, int id = 0) { eng::ui::QueuePointerEvent({eng::ui::RawPointerKind::Down, id, eng::PointerButton::Left, px}); }
  void Move(eng::Vec2 px, int id = 0) { eng::ui::QueuePointerEvent({eng::ui::RawPointerKind::Move, id, eng::PointerButton::Left, px}); }
  void Up(eng::Vec2 px, int id = 0) { eng::ui::QueuePointerEvent({eng::ui::RawPointerKind::Up, id, eng::PointerButton::Left, px}); }
  void TapAt(eng::Vec2 px) {
    Down(px);
    Frames(3);
    Up(px);
    Frame();
  }
  void Tap(const std::string& path) { TapAt(Px(Pos(path))); }
  // Presses at `from`, slides to `to` over `seconds` (a move a frame), holds
  // still `holdSeconds` so a trailing item catches up, lifts.
  void Drag(eng::Vec2 from, eng::Vec2 to, double seconds = 0.5, double holdSeconds = 0.5) {
    Down(from);
    Frame();
    const int n = static_cast<int>(seconds / kDt);
    for (int i = 1; i <= n; ++i) {
      Move(eng::Vec2::Lerp(from, to, static_cast<float>(i) / static_cast<float>(n)));
      Frame();
    }
    RunFor(holdSeconds);
    Up(to);
    Frame();
  }
  // The pitcher dragged by its spout onto a world point.
  void PourAt(eng::Vec3 world) { Drag(Px(Pos(std::string(kPitcher) + "/TestPoint")), Px(world)); }

  // Waits out the intro and picks the mould of item `item` (1-based),
  // scrolled into view first.
  void Pick(int item) {
    ASSERT_TRUE(RunUntil([&] { return scene_->phase == 1; }, 5.0));
    char path[96];
    std::snprintf(path, sizeof path, "%s/Item%02d/Mold", kContent, item);
    // The item's centre in the middle of the view.
    const float n = 9.0f;
    Scroll().SetHorizontalNormalizedPosition((static_cast<float>(item) - 1.0f) / (n - 1.0f));
    Frame();
    Tap(path);
    ASSERT_EQ(scene_->phase, 2) << path;
  }
  // Picks `item`, fills every cavity and lets the freezer arrive.
  void FillAndCallTheFreezer(int item) {
    Pick(item);
    eng::GameObject* mold = scene_->SelectedMold;
    for (int i = 0; i < mold->transform().childCount(); ++i) {
      PourAt(mold->transform().GetChild(i)->position());
      RunFor(3.0);
    }
    ASSERT_TRUE(RunUntil([&] { return mold->GetComponent<DragItem>() != nullptr; }, 4.0));
    RunFor(0.2);  // the mould's drag item sets itself up
  }

  std::filesystem::path dir_;
  std::unique_ptr<eng::Engine> engine_;
  MakeIceScene* scene_ = nullptr;
  std::vector<std::string> loaded_;
};

}  // namespace makeice
