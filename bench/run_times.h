#pragma once
// A console reporter that also remembers each run's adjusted real time per
// iteration (in that benchmark's own time unit), by benchmark name, so a
// bench's main() can print its ratios after the usual report. With
// --benchmark_repetitions it keeps the fastest repetition (the one least
// disturbed by the rest of the machine), not the aggregates.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace benchsupport {

class RunTimes : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> time;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration) continue;
      const double t = r.GetAdjustedRealTime();
      auto [it, added] = time.emplace(r.benchmark_name(), t);
      if (!added && t < it->second) it->second = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace benchsupport
