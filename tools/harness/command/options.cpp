// Reading quillmark-host's command line.
#include "tools/harness/command/options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <set>
#include <span>
#include <system_error>

#include "simulation/utf8_path.h"
#include "tools/harness/platform/file_errors.h"
#include "tools/harness/platform/platform.h"
#include "tools/harness/read/code_pages.h"
#include "tools/harness/read/script_text.h"
#include "tools/harness/text/text.h"

namespace quillmark::harness {
namespace {

enum class Takes { nothing, value };

struct OptionName {
  std::string_view name;
  Takes takes;
};

// Every option, by its one long name; -h and /? are spellings of --help.
constexpr std::array<OptionName, 13> kOptionNames{{
    {"--plugin", Takes::value},
    {"--run-in", Takes::value},
    {"--record-out", Takes::value},
    {"--encoding", Takes::value},
    {"--file-encoding", Takes::value},
    {"--escape-non-ascii", Takes::nothing},
    {"--format", Takes::value},
    {"--strict", Takes::nothing},
    {"--check", Takes::nothing},
    {"--script-from-record", Takes::value},
    {"--script-out", Takes::value},
    {"--help", Takes::nothing},
    {"--version", Takes::nothing},
}};

const OptionName* knownOption(std::string_view name) {
  if (name == "-h" || name == "/?") name = "--help";
  for (const OptionName& option : kOptionNames) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

bool looksLikeOption(std::string_view arg) {
  return (arg.starts_with("-") && arg != "-") || arg == "/?";
}

std::string_view withoutDashes(std::string_view name) {
  while (name.starts_with("-")) name.remove_prefix(1);
  return name;
}

unsigned codePage(const std::string& text) {
  unsigned number = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, number);
  if (ec != std::errc{} || ptr != end || number == 0) {
    throw UsageError{"--encoding takes a Windows code page's number, such as 1252 or 932, not " +
                     quotedBytes(text)};
  }
  return number;
}

UsageError unknownOption(std::string_view name) {
  std::string message = "unknown option " + quotedBytes(name);
  if (const std::optional<std::string_view> nearest = nearestOption(name)) {
    message += "; did you mean " + std::string(*nearest) + "?";
  }
  return UsageError{message};
}

bool isFile(const std::string& name) {
  std::error_code error;
  return std::filesystem::is_regular_file(simulation::pathFromUtf8(name), error);
}

}  // namespace

std::string usage() {
  // Wrapped as the options are, at 79 columns.
  constexpr std::size_t kWidth = 79;
  std::string words = "Exit status:";
  for (std::size_t i = 0; i < kExitStatuses.size(); ++i) {
    words.append(" ").append(std::to_string(kExitStatuses[i].status)).append(" ");
    words.append(kExitStatuses[i].meaning);
    words.append(i + 1 == kExitStatuses.size() ? "." : ";");
  }
  std::string out(kUsageOptions);
  std::string line;
  std::size_t at = 0;
  while (at < words.size()) {
    const std::size_t end = std::min(words.find(' ', at), words.size());
    const std::string_view word = std::string_view(words).substr(at, end - at);
    if (!line.empty() && line.size() + 1 + word.size() > kWidth) {
      out.append(line).append("\n");
      line.clear();
    }
    if (!line.empty()) line.append(" ");
    line.append(word);
    at = end + 1;
  }
  return out.append(line).append("\n");
}

std::optional<std::string_view> nearestOption(std::string_view misspelt) {
  const std::string_view bare = withoutDashes(misspelt);
  std::optional<std::string_view> nearest;
  std::size_t fewest = 0;
  for (const OptionName& option : kOptionNames) {
    const std::size_t count = slips(bare, withoutDashes(option.name));
    if (!nearest || count < fewest) {
      nearest = option.name;
      fewest = count;
    }
  }
  // Two slips in a long name may still be a slip; in a short one, or more
  // than two, it is another word.
  if (!nearest || fewest > 2 || fewest * 3 > bare.size()) return std::nullopt;
  return nearest;
}

Options parseOptions(const std::vector<std::string>& arguments) {
  Options options;
  std::set<std::string_view> given;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view arg = arguments[i];
    if (optionsEnded || !looksLikeOption(arg)) {
      if (arg.empty()) throw UsageError{"a script is given as an empty path"};
      options.scripts.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const std::size_t equals = arg.starts_with("--") ? arg.find('=') : std::string_view::npos;
    const std::string_view name = arg.substr(0, equals);
    const OptionName* option = knownOption(name);
    if (option == nullptr) throw unknownOption(name);
    // The later of two would win without a word: the author meant one of them.
    if (!given.insert(option->name).second) {
      throw UsageError{"the option " + std::string(option->name) + " is given twice"};
    }
    std::string value;
    if (option->takes == Takes::nothing) {
      if (equals != std::string_view::npos) {
        throw UsageError{"the option " + std::string(name) + " takes no value"};
      }
    } else if (equals != std::string_view::npos) {
      value = arg.substr(equals + 1);
      if (value.empty()) throw UsageError{"the option " + std::string(name) + " needs a value"};
    } else if (i + 1 < arguments.size()) {
      value = arguments[++i];
      if (value.empty())
        throw UsageError{"the option " + std::string(name) + " is given an empty value"};
    } else {
      throw UsageError{"the option " + std::string(name) + " needs a value"};
    }
    const std::string_view known = option->name;
    if (known == "--help") {
      options.help = true;
    } else if (known == "--version") {
      options.version = true;
    } else if (known == "--plugin") {
      options.plugin = value;
    } else if (known == "--run-in") {
      options.runIn = value;
    } else if (known == "--record-out") {
      options.recordOut = value;
    } else if (known == "--script-from-record") {
      options.scriptFromRecord = value;
    } else if (known == "--script-out") {
      options.scriptOut = value;
    } else if (known == "--encoding") {
      options.encoding = codePage(value);
    } else if (known == "--file-encoding") {
      options.fileEncoding = encodingNamed(value);
      if (!options.fileEncoding) {
        throw UsageError{
            "--file-encoding takes utf-8 or a Windows code page (cp932 or 932, "
            "shift_jis, cp1252, ...), not " +
            quotedBytes(value)};
      }
    } else if (known == "--format") {
      if (value != "text" && value != "json") {
        throw UsageError{"--format takes text or json, not " + quotedBytes(value)};
      }
      options.json = value == "json";
    } else if (known == "--escape-non-ascii") {
      options.escapeNonAscii = true;
    } else if (known == "--strict") {
      options.strict = true;
    } else if (known == "--check") {
      options.check = true;
    }
  }
  if (options.help || options.version) return options;
  if (options.scriptOut && !options.scriptFromRecord) {
    throw UsageError{
        "--script-out writes the script that --script-from-record makes; give "
        "--script-from-record RECORD too"};
  }
  if (options.scriptFromRecord) {
    if (!options.scripts.empty()) {
      throw UsageError{"--script-from-record runs no script, yet one was given"};
    }
    return options;
  }
  if (options.scripts.empty()) throw UsageError{"no script given"};
  if (options.recordOut && options.scripts.size() > 1) {
    throw UsageError{"--record-out keeps the record file of one script; " +
                     std::to_string(options.scripts.size()) + " were given"};
  }
  if (options.encoding && options.escapeNonAscii) {
    throw UsageError{
        "--encoding and --escape-non-ascii ask for two ways of showing text; give one"};
  }
  return options;
}

void putPathsInPlatformForm(Options& options) {
  for (std::string& script : options.scripts) script = platformPathForm(std::move(script));
  if (!options.plugin.empty()) options.plugin = platformPathForm(std::move(options.plugin));
  for (std::optional<std::string>* path :
       {&options.runIn, &options.recordOut, &options.scriptFromRecord, &options.scriptOut}) {
    if (*path) **path = platformPathForm(std::move(**path));
  }
}

void refuseSplitPaths(const std::vector<std::string>& scripts) {
  for (std::size_t first = 0; first < scripts.size(); ++first) {
    // The longest run first: "a b c" rather than "a b" when both are files.
    for (std::size_t last = scripts.size() - 1; last > first; --last) {
      const auto pieces = std::span(scripts).subspan(first, last - first + 1);
      if (std::ranges::all_of(pieces, isFile)) continue;
      std::string joined = pieces.front();
      for (const std::string& piece : pieces.subspan(1)) joined += " " + piece;
      if (!isFile(joined)) continue;
      throw PathError("\"" + joined + "\"",
                      "came as " + std::to_string(pieces.size()) +
                          " arguments, split at its blanks; put a path with blanks in double "
                          "quotes");
    }
  }
}

}  // namespace quillmark::harness
