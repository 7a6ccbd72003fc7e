// Keeping the figures of each run: the median over repetitions when there are
// several, the single run's figures otherwise.
#include "bench/collecting_reporter.h"

namespace quillmark::bench {
namespace {

// For example, 2.5 in microseconds becomes 2500. A unit not listed is returned unchanged.
double nanoseconds(double value, benchmark::TimeUnit unit) {
  switch (unit) {
    case benchmark::kNanosecond:
      return value;
    case benchmark::kMicrosecond:
      return value * 1e3;
    case benchmark::kMillisecond:
      return value * 1e6;
    case benchmark::kSecond:
      return value * 1e9;
  }
  return value;
}

}  // namespace

void CollectingReporter::ReportRuns(const std::vector<Run>& runs) {
  // The console output is kept; collecting is done on top of it.
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    if (run.error_occurred) continue;
    const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
    // Only the median aggregate or a lone single run is kept; means, deviations and separate
    // repetitions are skipped.
    if (!median && !single) continue;
    // Entries are keyed by function name, so a later entry for the same name replaces an earlier
    // one.
    Figures& figures = figures_[run.run_name.function_name];
    figures.cpuNanoseconds = nanoseconds(run.GetAdjustedCPUTime(), run.time_unit);
    figures.realNanoseconds = nanoseconds(run.GetAdjustedRealTime(), run.time_unit);
    figures.repetitions = median ? static_cast<int>(run.repetitions) : 1;
  }
}

}  // namespace quillmark::bench
