#pragma once
// Per-scene frame CPU times for --stats.
#include <map>
#include <string>
#include <vector>

class FrameStats {
 public:
  void Add(const std::string& scene, double seconds) { samples_[scene].push_back(seconds); }
  // One line per scene: "stats SCENE frames=N p50=X.XXXms p99=Y.YYYms", then
  // "stats peak_rss=N KiB".
  std::string Report() const;

 private:
  std::map<std::string, std::vector<double>> samples_;
};
