#pragma once
// The real "CupDecoration" scene file, loaded by name as the game does
// (scene loader, transition, a surviving sound manager), drawn by the
// headless software renderer at 540 x 960 so that the capture camera can
// render, and driven by raw pointer input at 60 Hz.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/content/scene_loader.h"
#include "engine/core/engine.h"
#include "engine/paint/touch_paint.h"
#include "engine/platform/kv_store.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_render.h"
#include "game/picture/capture_image.h"
#include "game/register.h"
#include "game/scenes/cup_decoration/cup_decoration_scene.h"
#include "game/scenes/cup_decoration/decoration_transform.h"
#include "game/shell/escape_button_manager.h"
#include "game/shell/level_transition.h"
#include "game/shell/menu_manager.h"
#include "game/shell/sound_manager.h"
#include "game/state/game_data.h"
#include "tests/support/scene_run.h"

namespace cupscene {

constexpr double kDt = 1.0 / 60.0;
constexpr const char* kPopUps = "Canvas/MenuManager/PopUps/";
constexpr const char* kPaintContent = "Canvas/MenuManager/PopUps/PopUpFingerPainting/AnimationHolder/Body/ContentHolder/";
constexpr const char* kHolder = "Canvas/Cup/StickersHolderMask/StickersHolder";

// The sounds the scene's buttons and pop-ups play (see LoopingSoundManagerScene).
inline const char* const kSoundNames[] = {"ButtonClick", "PopUpShow", "PopUpHide"};

class CupSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAllComponents();
    eng::SetPrefs(std::make_unique<eng::KeyValueStore>(""));
    testsupport::ResetShellStatics();
    GameData::ResetAllForTests();
    eng::ui::ResetInput();

    engine_ = std::make_unique<eng::Engine>();
    renderer_ = eng::Renderer::Create({.headless = true, .width = 540, .height = 960});
    ASSERT_TRUE(renderer_);
    eng::InstallSceneLoader(*engine_);
    eng::ui::InstallUi(*engine_);
    eng::ui::AttachToRenderer(*renderer_);
    std::vector<std::unique_ptr<eng::GameObject>> roots;
    ASSERT_TRUE(eng::BuildSceneFromText("sound_manager.json", testsupport::LoopingSoundManagerScene(kSoundNames), roots));
    engine_->SetSceneNow("Boot", std::move(roots));
    engine_->Frame(0.0);
    ASSERT_TRUE(engine_->LoadScene("CupDecoration"));
    engine_->Frame(kDt);
    ASSERT_EQ(engine_->activeSceneName(), "CupDecoration");
    eng::ui::RefreshUi();
    scene_ = Obj("Main Camera")->GetComponent<CupDecorationScene>();
    ASSERT_NE(scene_, nullptr);
  }
  void TearDown() override {
    if (engine_) engine_->Shutdown();
    eng::ui::DetachFromRenderer();
    renderer_.reset();
    engine_.reset();
    eng::ui::ResetInput();
    eng::SetPrefs(nullptr);
    MenuManager::activeMenu.clear();
    GameData::ResetAllForTests();
  }

  void Frame() { engine_->Frame(kDt); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  void RunFor(double seconds) { Frames(static_cast<int>(seconds / kDt + 0.5)); }
  bool RunUntil(const std::function<bool()>& pred, double maxSeconds) {
    return testsupport::RunFramesUntil(*engine_, pred, maxSeconds, kDt);
  }
  // Until the start sequence has released input (2.2 s after loading).
  void UntilInteractive() {
    ASSERT_TRUE(RunUntil([&] { return !Blocking(); }, 4.0)) << "the scene never became interactive";
  }
  bool Blocking() const { return testsupport::InputBlocked(); }

  eng::GameObject* Obj(const std::string& path) const { return engine_->FindByPath(path); }
  template <class T>
  T* Get(const std::string& path) const {
    eng::GameObject* g = Obj(path);
    EXPECT_NE(g, nullptr) << path;
    return g ? g->GetComponent<T>() : nullptr;
  }
  eng::TouchPaint& Paint() const { return *scene_->paintEngine; }
  eng::Rect CupScreenRect() const { return Get<eng::RectTransform>("Canvas/Cup")->ScreenRect(); }

  // Raw finger input, one sample a frame.
  static void Raw(eng::ui::RawPointerKind k, eng::Vec2 px) {
    eng::ui::QueuePointerEvent({k, 0, eng::PointerButton::Left, px});
  }
  // A stroke through the given screen points, `steps` frames per leg.
  void Stroke(const std::vector<eng::Vec2>& points, int steps = 6) {
    Raw(eng::ui::RawPointerKind::Down, points.front());
    Frame();
    for (size_t i = 1; i < points.size(); ++i)
      for (int s = 1; s <= steps; ++s) {
        const float t = static_cast<float>(s) / steps;
        Raw(eng::ui::RawPointerKind::Move, eng::Vec2::Lerp(points[i - 1], points[i], t));
        Frame();
      }
    Raw(eng::ui::RawPointerKind::Up, points.back());
    Frame();
  }
  void Tap(const std::string& path) {
    eng::ui::RefreshUi();
    const eng::Vec2 c = Get<eng::RectTransform>(path)->ScreenRect().center();
    Raw(eng::ui::RawPointerKind::Down, c);
    Frame();
    Raw(eng::ui::RawPointerKind::Up, c);
    Frame();
  }
  // Pixels of the painting with any paint (alpha above 0).
  int PaintedPixels() const {
    const std::vector<uint8_t>& px = scene_->paintEngine->pixels();
    int n = 0;
    for (size_t i = 3; i < px.size(); i += 4) n += px[i] > 0;
    return n;
  }
  // Opens the paint pop-up and waits until drawing is on.
  void OpenPaint() {
    scene_->ButtonShowPopUpFingerPaintingClicked();
    ASSERT_TRUE(RunUntil([&] { return Paint().drawEnabled; }, 1.0)) << "drawing never came on";
    RunFor(0.4);  // the pop-up's opening animation
  }
  // A zigzag over the whole cup and a margin around it (starting at the
  // cup's centre: a stroke begins only on the painting).
  void ScribbleOverCup() {
    const eng::Rect r = CupScreenRect();
    std::vector<eng::Vec2> pts{r.center()};
    for (int i = 0; i <= 8; ++i)
      pts.push_back({r.x - 40 + (i % 2) * (r.width + 80), r.y - 30 + i * (r.height + 60) / 8});
    Stroke(pts, 8);
  }

  std::unique_ptr<eng::Engine> engine_;
  std::unique_ptr<eng::Renderer> renderer_;
  CupDecorationScene* scene_ = nullptr;
};

}  // namespace cupscene
