#pragma once
// The real "DrinkSlush" scene file, headless at 60 Hz, started as --scene
// does, with the key-value store and saved pictures in a temporary
// directory. Touches go through the engine's input queue like a finger's.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/math.h"
#include "engine/render/renderer.h"

class DrinkSlushScene;

namespace drinktest {

constexpr double kFrame = 1.0 / 60.0;

class DrinkTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Loads `scene` (GameData as the test set it) and runs until drinking is
  // enabled (for "DrinkSlush").
  void Open(const std::string& scene = "DrinkSlush");
  // The drinking scene loaded after the launch screen, whose sound manager
  // survives into it (as in the app), and run until drinking is enabled.
  void OpenAfterTheLaunchScreen();
  // The same with a headless software renderer (captures need one).
  void OpenWithRenderer(const std::string& scene = "DrinkSlush");
  void Frames(int n);
  void RunFor(double seconds) { Frames(static_cast<int>(seconds / kFrame + 0.5)); }
  bool RunUntil(const std::function<bool()>& pred, double maxSeconds);

  eng::GameObject* Obj(const std::string& path) const;
  DrinkSlushScene& Scene() const;
  // Screen centre of a UI object's rectangle.
  eng::Vec2 Centre(const std::string& path) const;
  void Press(eng::Vec2 p);
  void Move(eng::Vec2 p);
  void Release(eng::Vec2 p);
  void Tap(const std::string& path);
  // Anchored y of the visible slush and of the capture copy's.
  float SlushY() const;
  float CopySlushY() const;
  // Holds a finger on the drink until the end pop-up is the active menu.
  void DrinkToTheEnd();

  std::filesystem::path dir_;
  std::unique_ptr<eng::Engine> engine_;
  std::unique_ptr<eng::Renderer> renderer_;
};

}  // namespace drinktest
