#pragma once
// A console reporter that also remembers each run's adjusted real time per
// iteration (in that benchmark's own time unit), by benchmark name, so a
// bench's main() can print its ratios after the usual report.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace benchsupport {

class RunTimes : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> time;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) time[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace benchsupport
