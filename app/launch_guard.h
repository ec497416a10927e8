#pragma once
// The launch sequence's safety net. A launch scene ("health", "Splash",
// "HomeScene") that cannot be built while the sequence runs (a missing or
// broken scene file: its one error line is written) would leave the child on
// the splash screen for good; instead a plain error screen, built here in
// code (it needs no file), takes its place, and the run ends with status 1
// once it has been shown (kShowSeconds in a window, kHeadlessSeconds headless:
// long enough for --screenshot-dir to keep a picture of it).
// Once a gameplay scene has been reached, a failed load keeps the current
// scene, as the engine's rule says.
#include <string>

namespace eng {
class Engine;
}

class LaunchGuard {
 public:
  static constexpr double kShowSeconds = 6.0;
  static constexpr double kHeadlessSeconds = 1.5;

  // Installs the scene builder (the content loader with this net around it).
  void Install(eng::Engine& engine);
  // Whether the error screen replaced a launch scene.
  bool failed() const { return failed_; }
  // The scene it stands in for (the engine names the scene as asked).
  const std::string& failedScene() const { return failedScene_; }

 private:
  bool failed_ = false;
  std::string failedScene_;
  bool launching_ = true;
};
