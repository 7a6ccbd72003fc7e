// Survives a crash of the plug-in long enough to say so: while a callback runs,
// a fatal signal (Linux) or an unhandled exception (Windows), or the process
// ended by the plug-in, writes a prepared report to the transcript and the
// error output, removes what the run made (sudden_end.h) and ends the harness
// with the status it was given. The transcript must be flushed before each
// callback, so that every step before the crash is kept.
#pragma once

#include <string>

namespace quillmark::harness {

// Installs the handlers; call once, before the first callback.
void installCrashReport(int crashedStatus);

// The plug-in at path, loaded, is watched for ending the process as any
// module is (exit), and also by the platform's own call (ExitProcess).
void watchPluginEnds(const std::string& path);

// While a CrashGuard lives, a crash (a fault or an abort) writes
// transcriptLines to standard output and errorLines to the error output; the
// process ended by the plug-in (exit, ExitProcess) writes transcriptLines and
// exitLines, and the harness ends with the status it was given all the same.
// Either end writes besideLines to the steps beside the transcript, where
// there are any (stepsBesideTranscript).
class CrashGuard {
 public:
  CrashGuard(std::string transcriptLines, std::string errorLines, std::string exitLines,
             std::string besideLines);
  ~CrashGuard();
  CrashGuard(const CrashGuard&) = delete;
  CrashGuard& operator=(const CrashGuard&) = delete;
};

}  // namespace quillmark::harness
