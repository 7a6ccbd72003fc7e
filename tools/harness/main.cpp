// quillmark-host: runs event scripts through the built plug-in and prints what
// the plug-in did. Usage in options.h and --help.
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "simulation/loaded_module.h"
#include "simulation/utf8_path.h"
#include "tools/harness/crash_report.h"
#include "tools/harness/event_script.h"
#include "tools/harness/exit_status.h"
#include "tools/harness/file_names.h"
#include "tools/harness/host_directory.h"
#include "tools/harness/interrupt.h"
#include "tools/harness/options.h"
#include "tools/harness/process_setup.h"
#include "tools/harness/record_out.h"
#include "tools/harness/record_script.h"
#include "tools/harness/script_checks.h"
#include "tools/harness/script_runner.h"
#include "tools/harness/sudden_end.h"
#include "tools/harness/text.h"
#include "tools/harness/transcript.h"

namespace quillmark::harness {
namespace {

// Every script is read, and all of them checked, before anything runs.
std::vector<EventScript> readScripts(const std::vector<std::string>& paths) {
  // Errors from every script are gathered rather than stopping at the first, joined one per line
  // with the last newline dropped, and thrown as one ScriptError; with no errors the scripts come
  // back in the order given.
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
    throw ScriptError(errors);
  }
  return scripts;
}

// Every warning that needs no plug-in, each with its script and line.
int checkOnly(const std::vector<EventScript>& scripts, bool strict) {
  // Prints each warning, then one summary line per script; the tally counts warnings only, so the
  // exit status depends on them and on strict.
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
  // Warnings go to the error output before the script is printed; the standard output is checked
  // after the flush, so a failed write is reported as a failure, not a success.
  try {
    const ScriptFromRecord result = scriptFromRecordFile(record);
    for (const std::string& warning : result.warnings) std::cerr << warning << "\n";
    std::cout << result.script;
    std::cout.flush();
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

// The plug-in's absolute path, taken before the host's directory is made
// current. Throws PathError for a --plugin that is missing or a directory.
std::string pluginPath(const std::string& given) {
  // An empty --plugin means the plug-in beside the executable. A given path is made absolute now,
  // because HostDirectory later changes the current directory and a relative path would then
  // resolve against it.
  if (given.empty()) return simulation::pluginPathBesideExecutable();
  const std::filesystem::path path = simulation::pathFromUtf8(given);
  if (const std::optional<std::string> problem = notAFile(path)) {
    throw PathError("--plugin " + given, *problem);
  }
  return simulation::utf8Name(std::filesystem::absolute(path));
}

// What --record-out must never replace.
std::vector<RunInput> runInputs(const Options& options, const std::string& plugin) {
  // Each entry pairs a description, used in messages, with the path: every script, then the
  // plug-in, then the harness itself.
  std::vector<RunInput> inputs;
  for (const std::string& script : options.scripts) {
    inputs.push_back({"the script " + script, simulation::pathFromUtf8(script)});
  }
  inputs.push_back({"the plug-in", simulation::pathFromUtf8(plugin)});
  inputs.push_back({"quillmark-host itself", harnessExecutable()});
  return inputs;
}

// escapeNonAscii takes precedence over an encoding; with neither the default display is used, and
// an encoding that decoding rejects becomes a UsageError naming it.
TextDisplay textDisplay(const Options& options) {
  if (options.escapeNonAscii) return TextDisplay::escapingNonAscii();
  if (!options.encoding) return TextDisplay();
  try {
    return TextDisplay::decoding(*options.encoding);
  } catch (const std::invalid_argument& e) {
    throw UsageError{"--encoding " + std::to_string(*options.encoding) + ": " + e.what()};
  }
}

int run(const Options& options, const TextDisplay& display) {
  // --check returns after reading the scripts, before the plug-in or any other path is looked at.
  const std::vector<EventScript> scripts = readScripts(options.scripts);
  if (options.check) return checkOnly(scripts, options.strict);
  // Every path is checked before anything is made or run.
  const std::string plugin = pluginPath(options.plugin);
  std::optional<RecordOut> recordOut;
  if (options.recordOut) recordOut.emplace(*options.recordOut, runInputs(options, plugin));

  // The directory is made current only after every path has been checked, and all scripts run in
  // it in turn, their tallies summed.
  const HostDirectory directory(options.runIn);
  Transcript transcript(std::cout, display);
  Tally tally;
  for (const EventScript& script : scripts) {
    // The transcript marks a script's start only when there is more than one script.
    if (scripts.size() > 1) transcript.scriptBegins(script);
    directory.prepareForScript();
    tally += runEventScript(script, plugin, transcript);
  }
  // Flushed so the transcript comes before any message on the error output.
  std::cout.flush();
  if (recordOut && !directory.keepRecordFile(*recordOut)) {
    std::error_code error;
    // With the error_code overload, a failed check counts as not existing, so the message then
    // says nothing was written.
    const bool existed = std::filesystem::exists(recordOut->path(), error);
    std::cerr << "quillmark-host: the script wrote no record file, so " << recordOut->name()
              << (existed ? " was left as it was\n" : " was not written\n");
  }
  return exitStatus(tally, options.strict, std::cerr);
}

// Usage errors print the usage text and give kUsageError; help and version answer before anything
// else, and --script-from-record never reaches run. A PathError gives kUsageError and every other
// caught error falls through to kFailed, with the transcript flushed first where a run may have
// started.
int runCommandLine(const std::vector<std::string>& arguments) {
  Options options;
  TextDisplay display;
  try {
    options = parseOptions(arguments);
    display = textDisplay(options);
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
  if (options.scriptFromRecord) return printScriptFromRecord(*options.scriptFromRecord);
  try {
    return run(options, display);
  } catch (const PathError& e) {
    std::cerr << "quillmark-host: " << e.what() << "\nquillmark-host: nothing was run\n";
    return kUsageError;
  } catch (const ScriptError& e) {
    std::cerr << e.what() << "\nquillmark-host: nothing was run\n";
  } catch (const PluginError& e) {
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
}  // namespace quillmark::harness

// Streams, transcript watching, the crash report and the interrupt handler are all set up before
// the command line is read and anything runs.
int main(int argc, char** argv) {
  quillmark::harness::setUpStandardStreams();
  quillmark::harness::watchTranscriptLines();
  quillmark::harness::installCrashReport();
  quillmark::harness::installInterruptHandler();
  return quillmark::harness::runCommandLine(quillmark::harness::commandLineArguments(argc, argv));
}
