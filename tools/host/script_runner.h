// Runs an event script through a plug-in the way a host does: loads the module
// by path, resolves its exports by name, checks its interface version, calls
// the callbacks one at a time with host records it builds and owns, and writes
// a transcript of what the plug-in did, flushed after every step.
#pragma once

#include <ostream>
#include <stdexcept>
#include <string>

#include "tools/host/event_script.h"

namespace quillmark::host {

// The interface version this host speaks.
inline constexpr std::int32_t kHostLinkVersion = 3;

// The plug-in cannot be run: not loadable, an export missing, another version.
// Nothing of the script has run.
class PluginError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A step could not be carried out; the steps before it ran, the rest did not.
class StepError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct RunOutcome {
  int contractBreaches = 0;   // things the plug-in did that a host forbids, marked !!
  int warnings = 0;           // likely mistakes of the script's author, marked warning:
  int unmetExpectations = 0;  // expect steps that did not hold, marked not met:
};

// REQUIRES: the current directory is the host's: the record file's folder is
// resolved against it; installCrashReport() was called. Unloads the plug-in
// before it returns, then adds the record file, if there is one, to the
// transcript. A crash of the plug-in ends the process (see crash_report.h).
// Throws PluginError before the first step, StepError after it.
RunOutcome runEventScript(const EventScript& script, const std::string& pluginPath,
                          std::ostream& transcript);

// The folder that the record file lives in, relative to the host's directory.
std::string recordFolder();

}  // namespace quillmark::host
