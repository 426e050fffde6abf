#pragma once
// The console report of Google Benchmark that also keeps each run's time per iteration by
// its name, so a benchmark can print its summary lines after all runs.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class RunTimesReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        times_[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // The time in the run's unit; nothing when it did not run.
  std::optional<double> time(const std::string& name) const {
    auto it = times_.find(name);
    if (it == times_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::map<std::string, double> times_;
};

// Runs the benchmarks registered so far through this report, then `summary` over their times,
// so the summary lines come last.
inline void runReported(int& argc, char** argv, const std::function<void(const RunTimesReporter&)>& summary) {
  benchmark::Initialize(&argc, argv);
  RunTimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::fflush(stdout);
  summary(reporter);
  benchmark::Shutdown();
}
