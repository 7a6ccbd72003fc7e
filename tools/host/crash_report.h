// Survives a crash of the plug-in long enough to say so: while a callback runs,
// a fatal signal (Linux) or an unhandled exception (Windows) writes a prepared
// report to the transcript and the error output and ends the harness with
// kCrashExitStatus. The transcript must be flushed before each callback, so
// that every step before the crash is kept.
#pragma once

#include <string>

namespace quillmark::host {

inline constexpr int kCrashExitStatus = 3;

// Installs the handlers; call once, before the first callback.
void installCrashReport();

// While a CrashWatch lives, a crash writes transcriptLine + the kind of crash +
// "\n" to standard output and errorPrefix + the kind + errorSuffix to the
// error output. The kind reads the same on every platform ("an invalid memory
// access", "an illegal instruction", "an arithmetic fault", "an abort", ...).
class CrashWatch {
 public:
  CrashWatch(std::string transcriptLine, std::string errorPrefix, std::string errorSuffix);
  ~CrashWatch();
  CrashWatch(const CrashWatch&) = delete;
  CrashWatch& operator=(const CrashWatch&) = delete;
};

}  // namespace quillmark::host
