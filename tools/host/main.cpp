// quillmark-host: runs event scripts through the built plug-in and prints what
// the plug-in did. Usage in options.h and --help.
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "simulation/loaded_module.h"
#include "tools/host/crash_report.h"
#include "tools/host/event_script.h"
#include "tools/host/exit_status.h"
#include "tools/host/host_directory.h"
#include "tools/host/options.h"
#include "tools/host/process_setup.h"
#include "tools/host/record_script.h"
#include "tools/host/script_checks.h"
#include "tools/host/script_runner.h"
#include "tools/host/transcript.h"

namespace quillmark::host {
namespace {

// Every script is read, and all of them checked, before anything runs.
std::vector<EventScript> readScripts(const std::vector<std::string>& paths) {
  // Each failing script adds its message as one line, and all of them are thrown together after
  // the last path, so one bad script names every bad one and nothing runs.
  std::vector<EventScript> scripts;
  std::string errors;
  for (const std::string& path : paths) {
    try {
      scripts.push_back(readEventScript(path));
    } catch (const ScriptError& e) {
      errors += std::string(e.what()) + "\n";
    }
  }
  if (!errors.empty()) {
    errors.pop_back();
    // The final newline was dropped above so that the caller's own "\n" ends the message.
    throw ScriptError(errors);
  }
  return scripts;
}

// Every warning that needs no plug-in, each with its script and line.
int checkOnly(const std::vector<EventScript>& scripts, bool strict) {
  // Warnings come out as "path:line: warning: text", then one summary line per script; only
  // warnings are tallied, and strict is passed on to exitStatus.
  Tally tally;
  for (const EventScript& script : scripts) {
    const std::vector<LineWarning> warnings = scriptWarnings(script);
    for (const LineWarning& warning : warnings) {
      std::cout << script.path << ":" << warning.line << ": warning: " << warning.text << "\n";
    }
    std::cout << script.path << ": " << script.steps.size() << " steps, no bad line";
    if (!warnings.empty()) std::cout << ", " << warnings.size() << " warning(s)";
    std::cout << "\n";
    tally.warnings += static_cast<int>(warnings.size());
  }
  std::cout.flush();
  return exitStatus(tally, strict, std::cerr);
}

// The script goes to standard output, warnings to the error output.
int printScriptFromRecord(const std::string& record) {
  try {
    const ScriptFromRecord result = scriptFromRecordFile(record);
    for (const std::string& warning : result.warnings) std::cerr << warning << "\n";
    std::cout << result.script;
    std::cout.flush();
    // The stream is checked after the flush, so a write that fails at the end, such as to a closed
    // pipe, still gives kFailed.
    if (!std::cout) {
      std::cerr << "quillmark-host: the script could not be written to the standard output\n";
      return kFailed;
    }
    return kSucceeded;
  } catch (const ScriptError& e) {
    std::cerr << e.what() << "\nquillmark-host: no script was written\n";
    return kFailed;
  }
}

// Every script is read and checked before anything runs, and check mode returns before a plug-in
// is looked for.
int run(const Options& options) {
  const std::vector<EventScript> scripts = readScripts(options.scripts);
  if (options.check) return checkOnly(scripts, options.strict);
  // Paths given on the command line are taken before the host's directory is.
  const std::string plugin = options.plugin.empty()
                                 ? simulation::pluginPathBesideExecutable()
                                 : std::filesystem::absolute(options.plugin).string();
  std::optional<std::filesystem::path> recordOut;
  if (options.recordOut) recordOut = std::filesystem::absolute(*options.recordOut);

  const HostDirectory directory(options.runIn);
  Transcript transcript(std::cout);
  Tally tally;
  for (const EventScript& script : scripts) {
    if (scripts.size() > 1) transcript.scriptBegins(script);
    directory.prepareForScript();
    // Each script gets a fresh record file and its own runEventScript; the tallies add up across
    // scripts.
    tally += runEventScript(script, plugin, transcript);
  }
  // Kept only after every script has run; parseOptions allows --record-out with a single script
  // only.
  if (recordOut) directory.keepRecordFile(*recordOut);
  std::cout.flush();
  return exitStatus(tally, options.strict, std::cerr);
}

int runCommandLine(const std::vector<std::string>& arguments) {
  Options options;
  try {
    // A usage error prints its message followed by the usage text, and exits with kUsageError
    // before anything else is done.
    options = parseOptions(arguments);
  } catch (const UsageError& e) {
    std::cerr << "quillmark-host: " << e.message << "\n" << kUsage;
    return kUsageError;
  }
  if (options.help) {
    std::cout << kUsage;
    return kSucceeded;
  }
  if (options.version) {
    std::cout << "quillmark-host " << QUILLMARK_VERSION << "\n";
    return kSucceeded;
  }
  // --script-from-record neither reads nor runs a script.
  if (options.scriptFromRecord) return printScriptFromRecord(*options.scriptFromRecord);
  try {
    return run(options);
  } catch (const ScriptError& e) {
    std::cerr << e.what() << "\nquillmark-host: nothing was run\n";
  } catch (const PluginError& e) {
    // Standard output is flushed before the error text, so the transcript so far comes before the
    // message when both reach the same terminal.
    std::cout.flush();
    std::cerr << "quillmark-host: " << e.what() << "\nquillmark-host: nothing was run\n";
  } catch (const StepError& e) {
    std::cout.flush();
    std::cerr << e.what() << "\nquillmark-host: stopped there; the steps after it did not run\n";
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "quillmark-host: " << e.what() << "\n";
  }
  return kFailed;
}

}  // namespace
}  // namespace quillmark::host

// The streams are set up and the crash handlers installed before any plug-in callback, as the
// crash report requires.
int main(int argc, char** argv) {
  quillmark::host::setUpStandardStreams();
  quillmark::host::installCrashReport();
  return quillmark::host::runCommandLine(quillmark::host::commandLineArguments(argc, argv));
}
