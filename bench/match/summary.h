// A console reporter that also keeps each run's counters, so that a benchmark can end with one
// summary line comparing its figure with the standard routine's.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench_match {

using Results = std::map<std::string, benchmark::UserCounters>;  // run name -> counters

class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                results[run.benchmark_name()] = run.counters;
            }
        }
    }
    Results results;
};

// The value of `counter` of the first run whose name starts with `prefix`, 0 if none ran.
inline double figure(const Results& results, const std::string& prefix,
                     const std::string& counter) {
    for (const auto& [name, counters] : results) {
        if (name.rfind(prefix, 0) == 0) {
            auto it = counters.find(counter);
            if (it != counters.end()) return it->second.value;
        }
    }
    return 0;
}

// Runs the registered benchmarks (honouring the usual --benchmark_* options), then `summary`.
inline int run(int argc, char** argv, const std::function<void(const Results&)>& summary) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n");
    summary(reporter.results);
    return 0;
}

}  // namespace bench_match
