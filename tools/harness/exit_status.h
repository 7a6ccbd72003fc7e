// How a run ends: the exit statuses, and the one place that works out which
// from what the scripts gave.
#pragma once

#include <ostream>

#include "tools/harness/step_results.h"

namespace quillmark::harness {

inline constexpr int kSucceeded = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsageError = 2;
// kCrashExitStatus (3) is the crash report's.

// Writes a line to errors for each kind of failure in tally, the count of
// warnings last, and answers the exit status: kFailed on a broken rule or an
// unmet expectation, and with strict on a warning; else kSucceeded.
int exitStatus(const Tally& tally, bool strict, std::ostream& errors);

}  // namespace quillmark::harness
