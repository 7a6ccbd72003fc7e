// Runs an event script through a plug-in the way a host does: loads the module
// by path, resolves its exports by name, checks its interface version, and
// calls the callbacks one at a time with host records it builds and owns on
// the simulated host. Each step gives a result, handed to the transcript as it
// is made.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "tools/harness/event_script.h"
#include "tools/harness/step_results.h"
#include "tools/harness/transcript.h"

namespace quillmark::harness {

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

// REQUIRES: the current directory is the host's: the record file's folder is
// resolved against it; installCrashReport() was called. Unloads the plug-in
// before it returns, then shows the record file, if there is one, and checks
// the script's 'expect record' steps. A crash of the plug-in ends the process
// (see crash_report.h). Throws PluginError before the first step, StepError
// after it.
Tally runEventScript(const EventScript& script, const std::string& pluginPath,
                     Transcript& transcript);

}  // namespace quillmark::harness
