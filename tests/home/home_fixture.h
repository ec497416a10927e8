#pragma once
// The real launch and home scene files, headless, on a fixed 60 Hz clock,
// with the key-value store in a temporary directory so a test can read what
// landed on disk. One Engine per "start of the app" (Start()); a test may
// start the app several times over the same data directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"

namespace hometest {

constexpr double kFrame = 1.0 / 60.0;

class HomeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A fresh start of the app: new engine, the store loaded from the data
  // directory, the desktop channel set ("" = test mode), and the launch hook
  // installed (unless launchHook is false, as with --scene); first = the
  // scene the run begins with.
  void Start(const std::string& channel = "", const std::string& first = "health", bool launchHook = true);
  // Ends the current start as the app does on quit (store flushed).
  void Quit();

  void Frames(int n);
  void RunFor(double seconds) { Frames(static_cast<int>(seconds / kFrame + 0.5)); }
  bool RunUntil(const std::function<bool()>& pred, double maxSeconds);
  double Now() const { return engine_->time().unscaledTime; }
  // Runs the launch sequence until the home screen is in and its first-visit
  // block is over.
  void ReachHome(const std::string& channel = "");

  eng::GameObject* Obj(const std::string& path) const;
  bool Active(const std::string& path) const;
  bool Blocking() const;
  // Taps the centre of the object's rectangle through the event system.
  void Tap(const std::string& path);
  void BackKey();

  // The store as the next start would read it from disk.
  int DiskInt(const std::string& key, int def) const;
  std::string DiskString(const std::string& key, const std::string& def = "") const;
  bool DiskHas(const std::string& key) const;

  std::filesystem::path dir_;
  std::unique_ptr<eng::Engine> engine_;
  std::vector<std::string> loaded_;  // scene-loaded notifications of this start
  std::vector<double> loadedAt_;     // their unscaled times
};

}  // namespace hometest
