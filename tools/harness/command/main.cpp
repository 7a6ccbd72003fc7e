// quillmark-host: runs event scripts through the built plug-in and prints what
// the plug-in did. Usage in options.h and --help.
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "simulation/loaded_module.h"
#include "simulation/plugin_exports.h"
#include "simulation/utf8_path.h"
#include "tools/harness/command/exit_status.h"
#include "tools/harness/command/options.h"
#include "tools/harness/files/host_directory.h"
#include "tools/harness/files/record_out.h"
#include "tools/harness/files/record_script.h"
#include "tools/harness/platform/file_errors.h"
#include "tools/harness/platform/platform.h"
#include "tools/harness/process/crash_report.h"
#include "tools/harness/process/interrupt.h"
#include "tools/harness/process/sudden_end.h"
#include "tools/harness/report/both_sinks.h"
#include "tools/harness/report/json_sink.h"
#include "tools/harness/report/transcript.h"
#include "tools/harness/run/plugin_entry_points.h"
#include "tools/harness/run/runner.h"
#include "tools/harness/steps/script.h"
#include "tools/harness/text/text.h"

namespace quillmark::harness {
namespace {

// Scripts that cannot be read, among them one that is not there: a path that
// cannot be used, as a missing plug-in is.
class UnusableScript : public ScriptError {
 public:
  using ScriptError::ScriptError;
};

// Every script is read, and all of them checked, before anything runs.
std::vector<EventScript> readScripts(const std::vector<std::string>& paths,
                                     const CodePage* codePage, std::string_view codePageNamedBy,
                                     std::optional<unsigned> fileEncoding) {
  std::vector<EventScript> scripts;
  std::vector<ScriptErrorLine> errors;
  bool unusablePath = false;
  for (const std::string& path : paths) {
    unusablePath = unusablePath || notAFile(simulation::pathFromUtf8(path)).has_value();
    try {
      scripts.push_back(readEventScript(path, codePage, fileEncoding, codePageNamedBy));
    } catch (const ScriptError& e) {
      errors.insert(errors.end(), e.lines().begin(), e.lines().end());
    }
  }
  if (!errors.empty()) {
    if (unusablePath) throw UnusableScript(std::move(errors));
    throw ScriptError(std::move(errors));
  }
  return scripts;
}

// The run's last lines of the error output, given to the sink too.
int endRun(const Tally& tally, bool strict, std::string errors, ResultSink& sink) {
  std::ostringstream said;
  const int status = exitStatus(tally, strict, said);
  errors += said.str();
  std::cerr << errors;
  sink.runEnds(tally, status, errors);
  return status;
}

// Every warning that needs no plug-in, each with its script and line.
int checkOnly(const std::vector<EventScript>& scripts, bool strict, ResultSink& sink) {
  Tally tally;
  for (const EventScript& script : scripts) {
    const std::vector<StepWarning> warnings = scriptWarnings(script);
    sink.scriptChecked(script, warnings);
    tally.warnings += static_cast<int>(warnings.size());
    if (script.textNote) tally.count({script.textNote->remark});
  }
  return endRun(tally, strict, {}, sink);
}

// The script goes to standard output, or to the file --script-out names;
// warnings to the error output.
int printScriptFromRecord(const std::string& record, const std::optional<std::string>& scriptOut,
                          const TextDisplay& display, const CodePage* codePage) {
  constexpr std::string_view kNoScript = "quillmark-host: no script was written\n";
  std::optional<RecordOut> out;
  if (scriptOut) {
    try {
      out.emplace(*scriptOut,
                  std::vector<RunInput>{{"the record " + record, simulation::pathFromUtf8(record)},
                                        {"quillmark-host itself", simulation::programFile()}},
                  kScriptOutput);
    } catch (const PathError& e) {
      std::cerr << "quillmark-host: " << e.what() << "\n" << kNoScript;
      return kUsageError;
    }
  }
  try {
    const ScriptFromRecord result = scriptFromRecordFile(record, display, codePage);
    for (const std::string& warning : result.warnings) std::cerr << warning << "\n";
    if (out) {
      out->write(std::string(kMadeScriptLine) + result.script);
      return kSucceeded;
    }
    std::cout << result.script;
    std::cout.flush();
    if (!std::cout) {
      std::cerr << "quillmark-host: the script could not be written to the standard output\n";
      return kFailed;
    }
    return kSucceeded;
  } catch (const ScriptError& e) {
    std::cerr << e.what() << "\n" << kNoScript;
  } catch (const std::runtime_error& e) {
    std::cerr << "quillmark-host: " << e.what() << "\n";
  }
  return kFailed;
}

// The plug-in's absolute path, taken before the host's directory is made
// current. Throws PathError for a plug-in that is missing or a directory,
// given with --plugin or the one beside quillmark-host.
std::string pluginPath(const std::string& given) {
  if (given.empty()) {
    const std::string beside = simulation::pluginPathBesideExecutable();
    if (const std::optional<std::string> problem = notAFile(simulation::pathFromUtf8(beside))) {
      throw PathError("the plug-in " + beside, *problem);
    }
    return beside;
  }
  const std::filesystem::path path = simulation::pathFromUtf8(given);
  if (const std::optional<std::string> problem = notAFile(path)) {
    throw PathError("--plugin " + given, *problem);
  }
  return simulation::utf8Name(std::filesystem::absolute(path));
}

// What --record-out must never replace.
std::vector<RunInput> runInputs(const Options& options, const std::string& plugin) {
  std::vector<RunInput> inputs;
  for (const std::string& script : options.scripts) {
    inputs.push_back({"the script " + script, simulation::pathFromUtf8(script)});
  }
  inputs.push_back({"the plug-in", simulation::pathFromUtf8(plugin)});
  inputs.push_back({"quillmark-host itself", simulation::programFile()});
  return inputs;
}

// A code page the scripts say, and what said it first: a script's path (its
// first line) or "--file-encoding".
struct NamedCodePage {
  unsigned number;
  std::string by;
  bool declared;

  // What named it, as the messages that name the code page say it.
  std::string namedBy() const { return declared ? "declared at " + by + ":1" : by; }
};

// The code page the scripts say they are saved in, by their first lines or
// --file-encoding: a script saved in a code page is written for a game that
// uses it. nullopt when none says one.
std::optional<NamedCodePage> scriptsCodePage(const Options& options) {
  std::optional<NamedCodePage> found;
  for (const std::string& path : options.scripts) {
    const std::optional<unsigned> declared = declaredEncodingOfFile(path);
    const std::optional<unsigned> encoding = declared ? declared : options.fileEncoding;
    if (!encoding || *encoding == kUtf8) continue;
    const std::string by = declared ? path : std::string("--file-encoding");
    if (found && found->number != *encoding) {
      throw UsageError{found->by + " says " + encodingName(found->number) + " and " + by +
                       " says " + encodingName(*encoding) +
                       ", but the game has one code page: name it with --encoding"};
    }
    if (!found) found = NamedCodePage{*encoding, by, declared.has_value()};
  }
  return found;
}

// The game's code page (null when none is named) and what named it.
struct GameCodePage {
  std::shared_ptr<const CodePage> codePage;
  std::string namedBy;
};

// The game's code page, named with --encoding or by the scripts.
GameCodePage gameCodePage(const Options& options) {
  const bool named = options.encoding.has_value();
  std::optional<unsigned> number = options.encoding;
  std::string namedBy{kEncodingOption};
  if (!named) {
    const std::optional<NamedCodePage> said = scriptsCodePage(options);
    if (!said) return {};
    number = said->number;
    namedBy = said->namedBy();
  }
  try {
    return {openCodePage(*number), std::move(namedBy)};
  } catch (const std::invalid_argument& e) {
    throw UsageError{(named ? "--encoding " : "code page ") + std::to_string(*number) + ": " +
                     e.what()};
  }
}

TextDisplay textDisplay(const Options& options, std::shared_ptr<const CodePage> codePage) {
  if (options.escapeNonAscii) return TextDisplay::escapingNonAscii();
  if (!codePage) return TextDisplay();
  return TextDisplay::decoding(std::move(codePage));
}

// The harness knows the rules of the plug-in it is built beside, by its file
// name; of any other it predicts nothing.
bool rulesKnown(const std::string& pluginPath) {
  return lowerCase(simulation::utf8Name(simulation::pathFromUtf8(pluginPath).filename())) ==
         lowerCase(simulation::kPluginFileName);
}

// Loads the plug-in, runs the script through it and unloads it.
void runScript(const EventScript& script, const std::string& plugin, ResultSink& sink, Tally& tally,
               const HostDirectory& directory) {
  std::unique_ptr<simulation::LoadedModule> module;
  try {
    module = std::make_unique<simulation::LoadedModule>(plugin);
  } catch (const std::runtime_error& e) {
    throw PluginError(std::string("the plug-in could not be loaded: ") + e.what());
  }
  watchPluginEnds(plugin);
  simulation::PluginExports exports;
  try {
    exports = simulation::requirePluginExports(*module);
  } catch (const std::runtime_error& e) {
    throw PluginError(plugin + ": " + e.what());
  }
  checkLinkVersion(exports, plugin);
  RunHooks hooks;
  hooks.guard = [](const CrashText& text, const std::function<void()>& call) {
    const CrashGuard guard(text.output, text.errors, text.exitErrors, text.beside);
    call();
  };
  hooks.setRecordFolder = [](bool present) {
    return present ? makeRecordFolder() : removeRecordFolder();
  };
  hooks.unload = [&] { module->unload(); };
  hooks.whyNoRecordFile = [&] { return directory.whyNoRecordFile(); };
  runEventScript(script, exports, rulesKnown(plugin), sink, hooks, tally);
}

int run(const Options& options, const GameCodePage& codePage, ResultSink& sink) {
  refuseSplitPaths(options.scripts);
  std::vector<EventScript> scripts;
  try {
    scripts = readScripts(options.scripts, codePage.codePage.get(), codePage.namedBy,
                          options.fileEncoding);
  } catch (const ScriptError& e) {
    sink.scriptsRefused(e);
    throw;
  }
  if (options.check) return checkOnly(scripts, options.strict, sink);
  // Every path is checked before anything is made or run.
  const std::string plugin = pluginPath(options.plugin);
  refusePluginForOtherEntryPoints(plugin, options.plugin.empty() ? plugin : options.plugin,
                                  options.plugin.empty());
  std::optional<RecordOut> recordOut;
  if (options.recordOut) recordOut.emplace(*options.recordOut, runInputs(options, plugin));

  const HostDirectory directory(options.runIn);
  Tally tally;
  for (const EventScript& script : scripts) {
    sink.scriptBegins(script, scripts.size() > 1);
    directory.prepareForScript();
    try {
      runScript(script, plugin, sink, tally, directory);
    } catch (const RecordCutShort& e) {
      if (!recordOut) throw;
      throw RecordCutShort(std::string(e.what()) + "; " + recordOut->untouched());
    }
  }
  std::cout.flush();
  std::string errors;
  if (recordOut && !directory.keepRecordFile(*recordOut)) {
    std::error_code error;
    const bool existed = std::filesystem::exists(recordOut->path(), error);
    errors = "quillmark-host: the script wrote no record file, so " + recordOut->name() +
             (existed ? " was left as it was\n" : " was not written\n");
  }
  return endRun(tally, options.strict, std::move(errors), sink);
}

// The sink of the format asked for; an interrupt from now on writes its last
// line in that format.
std::unique_ptr<ResultSink> resultSink(const Options& options, const TextDisplay& display) {
  std::unique_ptr<ResultSink> sink;
  if (options.json) {
    sink = std::make_unique<JsonSink>(std::cout, display);
  } else {
    sink = std::make_unique<Transcript>(std::cout, display);
    // What embeds the harness may take the steps as JSON from the same run.
    if (std::ostream* steps = stepsBesideTranscript()) {
      sink =
          std::make_unique<BothSinks>(std::move(sink), std::make_unique<JsonSink>(*steps, display));
    }
  }
  prepareInterruptReport(sink->interruptedOutput(), options.json);
  return sink;
}

int runCommandLine(const std::vector<std::string>& arguments) {
  Options options;
  GameCodePage codePage;
  TextDisplay display;
  try {
    options = parseOptions(arguments);
    codePage = gameCodePage(options);
    display = textDisplay(options, codePage.codePage);
  } catch (const UsageError& e) {
    const std::string errors = "quillmark-host: " + e.message + "\n" + std::string(kUsagePointer);
    std::cerr << errors;
    // No run began, yet the JSON (asked for, or beside the transcript) ends
    // as every run's does.
    Options asked = options;
    asked.json = e.json || options.json;
    resultSink(asked, display)->runEnds({}, kUsageError, errors);
    return kUsageError;
  }
  if (options.help) {
    std::cout << usage();
    return kSucceeded;
  }
  if (options.version) {
    std::cout << "quillmark-host " << QUILLMARK_VERSION << "\n";
    return kSucceeded;
  }
  putPathsInPlatformForm(options);
  if (options.scriptFromRecord) {
    return printScriptFromRecord(*options.scriptFromRecord, options.scriptOut, display,
                                 codePage.codePage.get());
  }
  const std::unique_ptr<ResultSink> sink = resultSink(options, display);
  // Every way the command ends here gives the sink its closing object, but a
  // step that stopped the run: its own object says why, and comes last.
  // The closing object carries the error output's last lines; a refusal's
  // own lines are in its object already.
  constexpr std::string_view kNothingRun = "quillmark-host: nothing was run\n";
  int status = kFailed;
  std::string errors;
  try {
    return run(options, codePage, *sink);
  } catch (const PathError& e) {
    errors = "quillmark-host: " + std::string(e.what()) + "\n" + std::string(kNothingRun);
    std::cerr << errors;
    status = kUsageError;
  } catch (const UnusableScript& e) {
    std::cerr << e.what() << "\n";
    errors = kNothingRun;
    std::cerr << errors;
    status = kUsageError;
  } catch (const ScriptError& e) {
    std::cerr << e.what() << "\n";
    errors = kNothingRun;
    std::cerr << errors;
  } catch (const PluginError& e) {
    std::cout.flush();
    errors = "quillmark-host: " + std::string(e.what()) + "\n" + std::string(kNothingRun);
    std::cerr << errors;
  } catch (const StepError& e) {
    std::cout.flush();
    std::cerr << e.what() << "\nquillmark-host: " << kStoppedThere << "\n";
    return kFailed;
  } catch (const std::exception& e) {
    std::cout.flush();
    errors = "quillmark-host: " + std::string(e.what()) + "\n";
    std::cerr << errors;
  }
  sink->runEnds({}, status, errors);
  std::cout.flush();
  return status;
}

}  // namespace
}  // namespace quillmark::harness

int main(int argc, char** argv) {
  quillmark::harness::setUpStandardStreams();
  quillmark::harness::watchTranscriptLines(quillmark::harness::kFailed);
  quillmark::harness::installCrashReport(quillmark::harness::kCrashed);
  quillmark::harness::installInterruptReport();
  return quillmark::harness::runCommandLine(quillmark::harness::commandLineArguments(argc, argv));
}
