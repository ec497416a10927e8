#pragma once
// A headless engine with the game's components and a small slush scene built
// from text: a 1080 x 1920 screen and canvas (1 canvas unit = 1 pixel,
// 192 pixels per world unit, world 0 at the screen's centre) and a probe on
// the main camera standing in for the decoration scene's controller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/math.h"
#include "game/scenes/slush/topping_sink.h"

namespace slushtest {

// Records what the topping menu hands to the scene.
class SceneProbe : public eng::Component, public ToppingSink {
 public:
  ENG_COMPONENT(SceneProbe)
  int activeMenu = 0;
  std::vector<std::string> chosen;
  int ActiveToppingCategory() const override { return activeMenu; }
  void SetCreateDecoration(const std::string& s) override { chosen.push_back(s); }
};

class SlushTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Loads `objects` (the JSON list of root objects after the main camera)
  // and runs one frame so that every Start has run.
  void Open(const std::string& objects);
  void Frames(int n, double dt);
  // Runs frames of dt until `seconds` of game time have passed.
  void Run(double seconds, double dt = 1.0 / 60.0);
  eng::GameObject* Obj(const std::string& path) const;
  SceneProbe& Probe() const;

  static eng::Vec2 Screen(eng::Vec2 world);
  // A sound manager with the two clips these components play (a root object
  // for Open's list, with a trailing comma).
  static std::string SoundManagerJson();

  eng::Engine engine_;
  std::string sceneText_;
};

}  // namespace slushtest
