#pragma once
// The real "CutFruit" scene file, headless, on a fixed 60 Hz clock, with the
// surviving shell (transition, back-key stack) as the scene file places it.
// Fingers are fed through the event system in screen pixels, like the bot.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/core/math.h"
#include "game/scenes/ice/cut_fruit_scene.h"

namespace cutfruittest {

constexpr double kFrame = 1.0 / 60.0;

class CutFruitTest : public ::testing::Test {
 protected:
  void SetUp() override { Boot(); }
  void TearDown() override { Halt(); }
  // A fresh engine (table rows that each need a new start).
  void Restart() {
    Halt();
    Boot();
  }

  // Loads the scene with that flavour chosen; `edit` may change the scene
  // file's content first (bad-content cases).
  void Open(int flavor, const std::function<void(nlohmann::json&)>& edit = {});

  void Frames(int n);
  void RunFor(double seconds) { Frames(static_cast<int>(seconds / kFrame + 0.5)); }
  bool RunUntil(const std::function<bool()>& pred, double maxSeconds);
  // Until the knife waits on a line for the finger and nothing blocks it.
  bool UntilReady(double maxSeconds = 8.0);

  CutFruitScene& Scene() const;
  eng::GameObject* Obj(const std::string& path) const { return engine_->FindByPath(path); }
  eng::Transform& KnifeT() const { return Scene().knife->transform(); }
  std::string Active() const { return engine_->activeSceneName(); }

  // Screen pixels of a point of the view ([0, 0] lower-left, [1, 1] upper-right).
  static eng::Vec2 ViewPx(float fx, float fy);
  // Finger `id` (-1: the mouse) down at `from`, moved in `frames` even
  // steps to `to` (one frame each), then up unless `release` is false.
  void Swipe(eng::Vec2 from, eng::Vec2 to, int frames, bool release = true, int id = -1);
  // The bot's cut: from the middle of the board down 0.3 view heights.
  void SwipeDown(int frames = 24) { Swipe(ViewPx(0.5f, 0.58f), ViewPx(0.5f, 0.28f), frames); }
  void Tap(const std::string& path);

  void Boot();
  void Halt();

  std::unique_ptr<eng::Engine> engine_;
  std::vector<std::string> loaded_;  // scene-loaded notifications
};

}  // namespace cutfruittest
