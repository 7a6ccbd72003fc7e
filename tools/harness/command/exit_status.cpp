// The exit status of a run, from its tally.
#include "tools/harness/command/exit_status.h"

namespace quillmark::harness {

int exitStatus(const Tally& tally, bool strict, std::ostream& errors) {
  int status = kSucceeded;
  if (tally.breaches > 0) {
    errors << "quillmark-host: the plug-in broke the host's rules " << tally.breaches
           << " time(s); the lines marked !! in the transcript say how\n";
    status = kFailed;
  }
  if (tally.unmetExpectations > 0) {
    errors << "quillmark-host: " << tally.unmetExpectations
           << " expectation(s) not met; the lines marked 'not met:' in the transcript say how\n";
    status = kFailed;
  }
  // The count of warnings comes last, where an author looks first.
  if (tally.warnings > 0) {
    errors << "quillmark-host: " << tally.warnings << " warning(s)";
    if (strict) {
      errors << ", which --strict makes errors\n";
      status = kFailed;
    } else {
      errors << ": the lines marked 'warning[...]' say what\n";
    }
  }
  return status;
}

}  // namespace quillmark::harness
