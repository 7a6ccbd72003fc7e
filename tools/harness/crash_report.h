// Survives a crash of the plug-in long enough to say so: while a callback runs,
// a fatal signal (Linux) or an unhandled exception (Windows) writes a prepared
// report to the transcript and the error output, removes what the run made
// (sudden_end.h) and ends the harness with kCrashExitStatus. The transcript must be flushed before
// each callback, so that every step before the crash is kept.
#pragma once

#include <string>

namespace quillmark::harness {

inline constexpr int kCrashExitStatus = 3;

// Installs the handlers; call once, before the first callback.
void installCrashReport();

// While a CrashWatch lives, a crash (a fault or an abort) writes
// transcriptLines to standard output and errorLines to the error output.
class CrashWatch {
 public:
  CrashWatch(std::string transcriptLines, std::string errorLines);
  ~CrashWatch();
  CrashWatch(const CrashWatch&) = delete;
  CrashWatch& operator=(const CrashWatch&) = delete;
};

}  // namespace quillmark::harness
