#pragma once
// --screenshot-dir: NNN-SCENENAME.png of each scene 1.5 s (unscaled) after it
// woke, and with --screenshot-every S one every S seconds as well.
#include <string>

class ScreenshotPlan {
 public:
  ScreenshotPlan(std::string dir, double every) : dir_(std::move(dir)), every_(every) {}
  bool enabled() const { return !dir_.empty(); }
  void SceneWoke(const std::string& scene, double now);
  // Called after each frame; returns the path to write now, or "".
  std::string Due(const std::string& scene, double now);

  static constexpr double kSceneDelay = 1.5;

 private:
  std::string Next(const std::string& scene);
  std::string dir_;
  double every_;
  double sceneShotAt_ = -1.0;
  double nextEvery_ = -1.0;
  int counter_ = 0;
};
