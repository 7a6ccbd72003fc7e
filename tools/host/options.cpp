// Reading quillmark-host's command line.
#include "tools/host/options.h"

namespace quillmark::host {

// Arguments are read in order. value consumes the following argument and advances i, so it is
// taken even when it starts with '-': "--plugin --strict" sets the plugin to "--strict". A
// repeated option keeps the last value. A lone "-" is taken as a script path.
Options parseOptions(const std::vector<std::string>& arguments) {
  Options options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view arg = arguments[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= arguments.size()) {
        throw UsageError{"the option " + std::string(arg) + " needs a value"};
      }
      return arguments[++i];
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
  // Help and version skip the checks below, so "--help" with no script is accepted.
  if (options.help || options.version) return options;
  if (options.scriptFromRecord) {
    if (!options.scripts.empty()) {
      throw UsageError{"--script-from-record runs no script, yet one was given"};
    }
    return options;
  }
  if (options.scripts.empty()) throw UsageError{"no script given"};
  // Several scripts share one host directory and one record file, so --record-out could keep only
  // the last script's.
  if (options.recordOut && options.scripts.size() > 1) {
    throw UsageError{"--record-out keeps the record file of one script; " +
                     std::to_string(options.scripts.size()) + " were given"};
  }
  return options;
}

}  // namespace quillmark::host
