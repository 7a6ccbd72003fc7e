// How a run ends: the one place that works out its exit status (options.h)
// from what the scripts gave.
#pragma once

#include <ostream>

#include "tools/harness/command/options.h"
#include "tools/harness/run/tally.h"

namespace quillmark::harness {

// Writes a line to errors for each kind of failure in tally, the count of
// warnings last, and answers the exit status: kFailed on a broken rule or an
// unmet expectation, and with strict on a warning; else kSucceeded.
int exitStatus(const Tally& tally, bool strict, std::ostream& errors);

}  // namespace quillmark::harness
