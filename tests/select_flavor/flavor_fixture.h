#pragma once
// A headless engine with the UI, the game's components and a small flavour
// scene: the main camera with a probe (and optionally the cup renderer), and
// the container row at the paths the scene file uses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/texture.h"
#include "game/scenes/select_flavor/fill_cup.h"
#include "game/scenes/select_flavor/slushy_flavors_slider.h"

namespace flavortest {

constexpr const char* kContent = "FlavorsHolder/AnimationHolder/ScrollRect/Content";

// Records the messages the row and the renderer send to the main camera.
class CameraProbe : public eng::Component {
 public:
  ENG_COMPONENT(CameraProbe)
  std::vector<std::string> calls;
  std::vector<int> startArgs;
  int Count(const std::string& name) const;
  void StartFillingCup(int i) { calls.push_back("StartFillingCup"); startArgs.push_back(i); }
  void StopFillingCup() { calls.push_back("StopFillingCup"); }
  void CupFull() { calls.push_back("CupFull"); }
  void LoadCutFruitScene() { calls.push_back("LoadCutFruitScene"); }
  static void Describe(eng::ClassBuilder<CameraProbe>& c);
};

struct SceneOptions {
  bool withFillCup = false;   // FillCup on the camera, tied to the row
  bool probeReceivesStart = true;
};

class FlavorTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Loads the test scene and runs one frame (Start runs).
  void Open(const SceneOptions& opt);
  // Loads a scene file from assets/scenes/ and runs one frame.
  void OpenReal(const std::string& name);
  void Frames(int n, double dt);
  void Frames(int n) { Frames(n, 1.0 / 60.0); }
  eng::GameObject* Obj(const std::string& path) const { return engine_.FindByPath(path); }
  CameraProbe& Probe() const;
  SlushyFlavorsSlider& Slider() const;
  FillCup& Cup() const;
  // Lets the row's start routine run out and the row settle on its item.
  void Settle();

  eng::Engine engine_;
  std::string sceneText_;
};

// A template/mask pair of the given sizes (template rows hold a grey ramp,
// the mask is opaque in its lower half and fades out above).
eng::TexturePtr MakeTemplate(int w, int h);
eng::TexturePtr MakeMask(int w, int h);

}  // namespace flavortest
