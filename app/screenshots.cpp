/*
 * Turns a clock into numbered screenshot paths: SceneWoke arms the timers, then Due, polled with
 * the current time, clears or advances one and returns its path.
 */
#include "app/screenshots.h"

#include <cstdio>

void ScreenshotPlan::SceneWoke(const std::string&, double now) {
  sceneShotAt_ = now + kSceneDelay;
  if (every_ > 0.0 && nextEvery_ < 0.0) nextEvery_ = now + every_;
}

std::string ScreenshotPlan::Next(const std::string& scene) {
  char num[16];
  std::snprintf(num, sizeof num, "%03d-", counter_++);
  return dir_ + "/" + num + scene + ".png";
}

std::string ScreenshotPlan::Due(const std::string& scene, double now) {
  if (!enabled()) return {};
  constexpr double eps = 1e-6;
  if (sceneShotAt_ >= 0.0 && now + eps >= sceneShotAt_) {
    sceneShotAt_ = -1.0;
    return Next(scene);
  }
  // Reached only when no scene shot was due, so a coinciding periodic shot waits for the next
  // call. Missed periods collapse into one path: with every_ 1, nextEvery_ 5 and now 7.2,
  // nextEvery_ becomes 8.
  if (every_ > 0.0 && nextEvery_ >= 0.0 && now + eps >= nextEvery_) {
    while (nextEvery_ <= now + eps) nextEvery_ += every_;
    return Next(scene);
  }
  return {};
}
