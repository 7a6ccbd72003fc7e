// The benchmark program's --check: it times nothing, and checks that the
// benchmarks measure what they claim.
#pragma once

namespace quillmark::bench {

// Prints each check's outcome; returns 0 when all hold, 1 when not.
// REQUIRES: the plug-in and the baseline module beside the program.
int runChecks();

}  // namespace quillmark::bench
