// quillmark-host: runs event scripts through the built plug-in and prints what
// the plug-in did. Usage in the README and in --help.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/record_path.h"
#include "support/loaded_module.h"
#include "support/temp_directory.h"
#include "tools/host/crash_report.h"
#include "tools/host/event_script.h"
#include "tools/host/record_script.h"
#include "tools/host/script_runner.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// Exit statuses besides 0 and kCrashExitStatus.
constexpr int kFailed = 1;
constexpr int kUsageError = 2;

constexpr std::string_view kUsage =
    "usage: quillmark-host [OPTION]... SCRIPT...\n"
    "       quillmark-host --script-from-record RECORD\n"
    "  Runs each event script through the plug-in and prints a transcript.\n"
    "  --plugin PATH      the plug-in to load (default: the one beside quillmark-host)\n"
    "  --run-in DIR       the host's current directory, kept afterwards (default: a\n"
    "                     fresh temporary directory, removed afterwards)\n"
    "  --record-out FILE  keep the record file as FILE (one script only)\n"
    "  --strict           warnings make the exit status 1\n"
    "  --check            only read the scripts and report bad lines\n"
    "  --script-from-record RECORD\n"
    "                     print an event script that records RECORD again, byte\n"
    "                     for byte, one event step per record; run nothing\n"
    "  -h, --help         show this and exit\n"
    "  --version          show the version and exit\n"
    "Exit status: 0 all is well; 1 a bad script or record, a plug-in that cannot be\n"
    "run or broke the host's rules, an expectation not met (with --strict: a\n"
    "warning); 2 a bad command line; 3 the plug-in crashed.\n";

struct Options {
  std::vector<std::string> scripts;
  std::string plugin;
  std::optional<std::string> runIn;
  std::optional<std::string> recordOut;
  std::optional<std::string> scriptFromRecord;
  bool strict = false;
  bool check = false;
  bool help = false;
  bool version = false;
};

struct UsageError {
  std::string message;
};

Options parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw UsageError{"the option " + std::string(arg) + " needs a value"};
      return argv[++i];
    };
    if (arg == "-h" || arg == "--help") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--plugin") {
      options.plugin = value();
    } else if (arg == "--run-in") {
      options.runIn = value();
    } else if (arg == "--record-out") {
      options.recordOut = value();
    } else if (arg == "--script-from-record") {
      options.scriptFromRecord = value();
    } else if (arg == "--strict") {
      options.strict = true;
    } else if (arg == "--check") {
      options.check = true;
    } else if (arg.starts_with("-") && arg != "-") {
      throw UsageError{"unknown option '" + std::string(arg) + "'"};
    } else {
      options.scripts.emplace_back(arg);
    }
  }
  if (options.help || options.version) return options;
  if (options.scriptFromRecord) {
    if (!options.scripts.empty())
      throw UsageError{"--script-from-record runs no script, yet one was given"};
    return options;
  }
  if (options.scripts.empty()) throw UsageError{"no script given"};
  if (options.recordOut && options.scripts.size() > 1) {
    throw UsageError{"--record-out keeps the record file of one script; " +
                     std::to_string(options.scripts.size()) + " were given"};
  }
  return options;
}

// Every script is read, and all of them checked, before anything runs.
std::vector<quillmark::host::EventScript> readScripts(const std::vector<std::string>& paths) {
  std::vector<quillmark::host::EventScript> scripts;
  std::string errors;
  for (const std::string& path : paths) {
    try {
      scripts.push_back(quillmark::host::readEventScript(path));
    } catch (const quillmark::host::ScriptError& e) {
      errors += std::string(e.what()) + "\n";
    }
  }
  if (!errors.empty()) {
    errors.pop_back();
    throw quillmark::host::ScriptError(errors);
  }
  return scripts;
}

// The script goes to standard output, warnings to the error output.
int printScriptFromRecord(const std::string& record) {
  try {
    const quillmark::host::ScriptFromRecord result = quillmark::host::scriptFromRecordFile(record);
    for (const std::string& warning : result.warnings) std::cerr << warning << "\n";
    std::cout << result.script;
    std::cout.flush();
    if (!std::cout) {
      std::cerr << "quillmark-host: the script could not be written to the standard output\n";
      return kFailed;
    }
    return 0;
  } catch (const quillmark::host::ScriptError& e) {
    std::cerr << e.what() << "\nquillmark-host: no script was written\n";
    return kFailed;
  }
}

int run(const Options& options) {
  using namespace quillmark::host;
  const std::vector<EventScript> scripts = readScripts(options.scripts);
  if (options.check) {
    for (const EventScript& script : scripts) {
      std::cout << script.path << ": " << script.steps.size() << " steps, no bad line\n";
    }
    return 0;
  }
  const std::string plugin = options.plugin.empty()
                                 ? quillmark::testing::pluginPathBesideExecutable()
                                 : std::filesystem::absolute(options.plugin).string();
  std::optional<std::filesystem::path> recordOut;
  if (options.recordOut) recordOut = std::filesystem::absolute(*options.recordOut);

  std::unique_ptr<quillmark::testing::TempDirectory> temporary;
  if (options.runIn) {
    std::filesystem::create_directories(*options.runIn);
    std::filesystem::current_path(*options.runIn);
  } else {
    temporary = std::make_unique<quillmark::testing::TempDirectory>();
  }

  RunOutcome total;
  for (const EventScript& script : scripts) {
    if (scripts.size() > 1) std::cout << "script " << script.path << "\n";
    // Only this run's record file is shown: not one an earlier run left here.
    std::filesystem::remove(quillmark::kRecordFilePath);
    // A host's install has the plug-in folder; a script can take it away.
    std::filesystem::create_directories(recordFolder());
    const RunOutcome outcome = runEventScript(script, plugin, std::cout);
    total.contractBreaches += outcome.contractBreaches;
    total.warnings += outcome.warnings;
    total.unmetExpectations += outcome.unmetExpectations;
  }
  if (recordOut) {
    std::filesystem::remove(*recordOut);
    std::error_code error;
    if (std::filesystem::is_regular_file(quillmark::kRecordFilePath, error)) {
      std::filesystem::copy_file(quillmark::kRecordFilePath, *recordOut);
    }
  }
  std::cout.flush();

  int status = 0;
  if (total.contractBreaches > 0) {
    std::cerr << "quillmark-host: the plug-in broke the host's rules " << total.contractBreaches
              << " time(s); the lines marked !! in the transcript say how\n";
    status = kFailed;
  }
  if (total.unmetExpectations > 0) {
    std::cerr << "quillmark-host: " << total.unmetExpectations
              << " expectation(s) not met; the lines marked 'not met:' in the transcript say how\n";
    status = kFailed;
  }
  if (options.strict && total.warnings > 0) {
    std::cerr << "quillmark-host: " << total.warnings
              << " warning(s), which --strict makes errors\n";
    status = kFailed;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
  // The transcript's bytes are the same on every build: no LF to CR LF here.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  quillmark::host::installCrashReport();
  Options options;
  try {
    options = parseOptions(argc, argv);
  } catch (const UsageError& e) {
    std::cerr << "quillmark-host: " << e.message << "\n" << kUsage;
    return kUsageError;
  }
  if (options.help) {
    std::cout << kUsage;
    return 0;
  }
  if (options.version) {
    std::cout << "quillmark-host " << QUILLMARK_VERSION << "\n";
    return 0;
  }
  if (options.scriptFromRecord) return printScriptFromRecord(*options.scriptFromRecord);
  try {
    return run(options);
  } catch (const quillmark::host::ScriptError& e) {
    std::cerr << e.what() << "\nquillmark-host: nothing was run\n";
  } catch (const quillmark::host::PluginError& e) {
    std::cout.flush();
    std::cerr << "quillmark-host: " << e.what() << "\nquillmark-host: nothing was run\n";
  } catch (const quillmark::host::StepError& e) {
    std::cout.flush();
    std::cerr << e.what() << "\nquillmark-host: stopped there; the steps after it did not run\n";
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "quillmark-host: " << e.what() << "\n";
  }
  return kFailed;
}
