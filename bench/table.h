// The benchmarks' figures side by side with their baselines: each figure's
// ratio and whether its target is met.
#pragma once

#include <map>
#include <string>

#include "bench/collecting_reporter.h"

namespace quillmark::bench {

// Prints the table to stdout; a benchmark missing from figures is listed as not run.
void printTable(const std::map<std::string, Figures>& figures);

}  // namespace quillmark::bench
