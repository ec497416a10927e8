#pragma once
// A headless engine with UI, animation and the shell's components, and tiny
// scenes given as JSON text by name (real asset scenes such as
// "TransitionScene" load from their files).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/shell/home_confirmation.h"

namespace shelltest {

constexpr double kFrame = 1.0 / 60.0;

// What the stand-in scene controllers received, in order.
std::vector<std::string>& Calls();

// A gameplay scene controller on the main camera: the home confirmation
// (HomeConfirmation), pausing like the make-ice and fruit-cutting scenes when
// pauseGame is set; restoreTimeScale off stands for a scene that forgets to
// set the time scale back after the answer.
class SceneProbe : public eng::Component {
 public:
  ENG_COMPONENT(SceneProbe)
  eng::GameObject* PopupAreYouSure = nullptr;
  bool pauseGame = false;
  bool restoreTimeScale = true;
  bool pushHomeAtStart = true;
  bool blockAtStart = true;

  void Start() override;
  void ButtonHomeClicked();
  void ButtonHomeYesClicked();
  void ButtonHomeNoClicked();
  void ExitGame() { Calls().push_back("ExitGame"); }
  void FillSlushContainer() { Calls().push_back("FillSlushContainer"); }
  void SelectFlavorBGZoomOutFinished() { Calls().push_back("SelectFlavorBGZoomOutFinished"); }
  void FillSlushContainerFinished() { Calls().push_back("FillSlushContainerFinished"); }
  void Clicked() { Calls().push_back("Clicked"); }
  void Down() { Calls().push_back("Down"); }
  void Up() { Calls().push_back("Up"); }
  void CleaningAnimationFinished() { Calls().push_back("CleaningAnimationFinished"); }
  void PitcherFillMold() { Calls().push_back("PitcherFillMold"); }
  void AnimationFinished() { Calls().push_back("AnimationFinished"); }
  static void Describe(eng::ClassBuilder<SceneProbe>& c);

 private:
  HomeConfirmationOptions Options(bool resuming) const;
};

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Scene files by name for this test (override the stock ones).
  void AddScene(const std::string& name, const std::string& json) { scenes_[name] = json; }
  // Loads a scene now (as step 2 would) and runs one frame so Start runs.
  void Open(const std::string& name);
  void Frames(int n);
  // Runs frames until pred holds or maxSeconds of real time pass; returns
  // whether it held.
  bool RunUntil(const std::function<bool()>& pred, double maxSeconds);
  void RunFor(double seconds) { Frames(static_cast<int>(seconds / kFrame + 0.5)); }
  double Now() const { return engine_.time().unscaledTime; }

  eng::GameObject* Obj(const std::string& path) const { return engine_.FindByPath(path); }
  bool Blocking() const;
  // Taps the centre of the object's rect through the event system.
  void Tap(const std::string& path);
  void BackKey();

  std::vector<std::string> loaded_;  // scene-loaded notifications, in order
  std::vector<double> loadedAt_;     // their unscaled times
  std::map<std::string, std::string> scenes_;
  eng::Engine engine_;
};

// A gameplay scene: camera with the probe, canvas with a button, the
// confirmation and a rate window, the blocker (last), a pop-up manager, the
// blocker component and the transition template. `probeExtra` adds fields.
std::string GameScene(const std::string& probeExtra = "");
// The home screen stand-in: the same pieces, named "HomeScene" by the caller.
std::string HomeLikeScene();

}  // namespace shelltest
