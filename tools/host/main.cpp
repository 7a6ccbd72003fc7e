// quillmark-host: runs an event script through the built plug-in and prints
// what the plug-in did. Usage in the README.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "support/loaded_module.h"
#include "support/temp_directory.h"
#include "tools/host/event_script.h"
#include "tools/host/script_runner.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace {

constexpr const char* kUsage =
    "usage: quillmark-host [--plugin PATH] [--run-in DIR] SCRIPT\n"
    "  Runs the event script SCRIPT through the plug-in and prints a transcript.\n"
    "  --plugin PATH  the plug-in to load (default: the one beside quillmark-host)\n"
    "  --run-in DIR   the host's current directory, kept afterwards (default: a\n"
    "                 fresh temporary directory, removed afterwards)\n";

struct Options {
  std::string script;
  std::string plugin;
  std::optional<std::string> runIn;
};

std::optional<Options> parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if ((arg == "--plugin" || arg == "--run-in") && i + 1 < argc) {
      (arg == "--plugin" ? options.plugin : options.runIn.emplace()) = argv[++i];
    } else if (!arg.starts_with("-") && options.script.empty()) {
      options.script = arg;
    } else {
      return std::nullopt;
    }
  }
  if (options.script.empty()) return std::nullopt;
  return options;
}

int run(const Options& options) {
  using namespace quillmark::host;
  // The whole script is checked before anything runs.
  const EventScript script = readEventScript(options.script);
  const std::string plugin = options.plugin.empty()
                                 ? quillmark::testing::pluginPathBesideExecutable()
                                 : std::filesystem::absolute(options.plugin).string();

  std::unique_ptr<quillmark::testing::TempDirectory> temporary;
  if (options.runIn) {
    std::filesystem::create_directories(*options.runIn);
    std::filesystem::current_path(*options.runIn);
  } else {
    temporary = std::make_unique<quillmark::testing::TempDirectory>();
  }
  // A host's install has the plug-in folder; a script can take it away.
  std::filesystem::create_directories(recordFolder());

  const RunOutcome outcome = runEventScript(script, plugin, std::cout);
  std::cout.flush();
  if (outcome.contractBreaches > 0) {
    std::cerr << "quillmark-host: the plug-in broke the host's rules " << outcome.contractBreaches
              << " time(s); the lines marked !! in the transcript say how\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
  // The transcript's bytes are the same on every build: no LF to CR LF here.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  const std::optional<Options> options = parseOptions(argc, argv);
  if (!options) {
    std::cerr << kUsage;
    return 2;
  }
  try {
    return run(*options);
  } catch (const quillmark::host::ScriptError& e) {
    std::cerr << e.what() << "\nquillmark-host: nothing was run\n";
  } catch (const quillmark::host::PluginError& e) {
    std::cerr << "quillmark-host: " << e.what() << "\nquillmark-host: nothing was run\n";
  } catch (const quillmark::host::StepError& e) {
    std::cout.flush();
    std::cerr << e.what() << "\nquillmark-host: stopped there; the steps after it did not run\n";
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "quillmark-host: " << e.what() << "\n";
  }
  return 1;
}
