// Reading quillmark-host's command line.
#include "tools/harness/options.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <system_error>

namespace quillmark::harness {
namespace {

// Reads quillmark-host's command line into Options and builds the --help text. parseOptions walks
// the arguments once: each option's canonical name goes into a set so a repeat is refused, and the
// value lambda consumes the next argument. Once the whole line is read, it checks how the options
// combine. usage() turns kExitStatuses into one "Exit status:" sentence and word-wraps it under
// kUsageOptions.
bool isOption(std::string_view arg) {
  return arg.starts_with("-") && arg != "-";
}

// from_chars accepts no sign, blank or trailing text: "1252" gives 1252, while "+1252", "1252x",
// "" and an out-of-range number all throw. Zero is refused too.
unsigned codePage(const std::string& text) {
  unsigned number = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, number);
  if (ec != std::errc{} || ptr != end || number == 0) {
    throw UsageError{"--encoding takes a Windows code page's number, such as 1252 or 932, not '" +
                     text + "'"};
  }
  return number;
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
    // After the last word find gives npos, so min clamps end to the size, and at becomes size + 1,
    // which ends the loop.
    const std::size_t end = std::min(words.find(' ', at), words.size());
    const std::string_view word = std::string_view(words).substr(at, end - at);
    // A word longer than kWidth still goes on a line of its own rather than being split.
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

Options parseOptions(const std::vector<std::string>& arguments) {
  Options options;
  std::set<std::string_view> given;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view arg = arguments[i];
    // The later of two would win without a word: the author meant one of them.
    if (isOption(arg) && !given.insert(arg == "-h" ? "--help" : arg).second) {
      throw UsageError{"the option " + std::string(arg) + " is given twice"};
    }
    // The lambda advances i past the value, so the value is never read as an argument of its own.
    // A value that looks like an option, such as "--plugin --strict", is taken as the path.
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
    } else if (arg == "--encoding") {
      options.encoding = codePage(value());
    } else if (arg == "--format") {
      const std::string format = value();
      if (format != "text" && format != "json") {
        throw UsageError{"--format takes text or json, not '" + format + "'"};
      }
      options.json = format == "json";
    } else if (arg == "--escape-non-ascii") {
      options.escapeNonAscii = true;
    } else if (arg == "--strict") {
      options.strict = true;
    } else if (arg == "--check") {
      options.check = true;
    } else if (isOption(arg)) {
      throw UsageError{"unknown option '" + std::string(arg) + "'"};
    } else {
      options.scripts.emplace_back(arg);
    }
  }
  // --help and --version skip every check below, even "no script given".
  if (options.help || options.version) return options;
  // This returns before the script count is checked, so --script-from-record needs no script and
  // takes none.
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

}  // namespace quillmark::harness
