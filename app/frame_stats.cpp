#include "app/frame_stats.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace {
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}
}  // namespace

std::string FrameStats::Report() const {
  std::string out;
  char line[256];
  for (auto& [scene, v] : samples_) {
    std::snprintf(line, sizeof line, "stats %s frames=%zu p50=%.3fms p99=%.3fms\n", scene.c_str(), v.size(),
                  Percentile(v, 0.50) * 1000.0, Percentile(v, 0.99) * 1000.0);
    out += line;
  }
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::snprintf(line, sizeof line, "stats peak_rss=%ld KiB\n", ru.ru_maxrss);
  out += line;
  return out;
}
