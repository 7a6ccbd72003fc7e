// A console reporter that also keeps each benchmark's figures, so that the
// program can set them side by side once every benchmark has run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace quillmark::bench {

struct Figures {
  double cpuNanoseconds = 0;   // per iteration
  double realNanoseconds = 0;  // per iteration
  int repetitions = 1;         // how many runs the figures are the median of
};

class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override;

  // By benchmark name; a benchmark that did not run (filtered out, failed) is missing.
  const std::map<std::string, Figures>& figures() const { return figures_; }

 private:
  std::map<std::string, Figures> figures_;
};

}  // namespace quillmark::bench
