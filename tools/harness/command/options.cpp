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

// Declared ahead of its definition because the --encoding row's setter calls it; it throws
// UsageError for text that is not a whole positive decimal number.
unsigned codePage(const std::string& text);

// An option: its one long name, the other spellings the usage shows before
// it, its value's name in the usage (empty: it takes none), its help, and
// what it sets. Each option is this row and nothing else.
struct OptionRow {
  // Matched exactly, dashes included, by knownOption, and used by parseOptions as the key for
  // refusing an option given twice, so "-h" and "--help" together count as one option given twice.
  std::string_view name;
  // Split only at ", " exactly; for --help, "-h, /?" yields the spellings -h and /?.
  std::string_view spellings;  // ", "-separated
  std::string_view value;
  std::string_view help;
  // Gets an empty string when the option takes no value; a UsageError it throws becomes
  // parseOptions' first error unless one came earlier.
  void (*set)(Options& options, const std::string& value);
};

// Every option, in the order the usage shows them.
constexpr std::array kOptionRows{
    OptionRow{"--plugin", "", "PATH",
              "the plug-in to load (default: the one beside quillmark-host)",
              [](Options& o, const std::string& v) { o.plugin = v; }},
    OptionRow{"--run-in", "", "DIR",
              "the host's current directory, kept afterwards (default: a fresh temporary "
              "directory, removed afterwards); refused when DIR is a file or already holds a "
              "record file",
              [](Options& o, const std::string& v) { o.runIn = v; }},
    OptionRow{"--record-out", "", "FILE",
              "keep the record file as FILE (one script only); FILE is left as it was when the "
              "script writes no record file",
              [](Options& o, const std::string& v) { o.recordOut = v; }},
    OptionRow{"--encoding", "", "CODEPAGE",
              "the game's Windows code page (1252, 932, ...): the plug-in gets the script's text "
              "in it, and text bytes are shown as its characters (default: the code page the "
              "scripts declare, else UTF-8)",
              [](Options& o, const std::string& v) { o.encoding = codePage(v); }},
    OptionRow{"--file-encoding", "", "ENCODING",
              "how the scripts are saved (utf-8, cp932, 1252, ...) when neither a byte order "
              "mark nor a first line such as '# coding: cp932' says (default: UTF-8, or the "
              "game's code page for a file that is not UTF-8)",
              [](Options& o, const std::string& v) {
                // An empty result means the name is not one encodingNamed knows, and the option is
                // refused.
                o.fileEncoding = encodingNamed(v);
                if (!o.fileEncoding) {
                  throw UsageError{
                      "--file-encoding takes utf-8 or a Windows code page (cp932 or 932, "
                      "shift_jis, cp1252, ...), not " +
                      quotedBytes(v)};
                }
              }},
    OptionRow{"--escape-non-ascii", "", "", "show every byte beyond ASCII as \\xHH",
              [](Options& o, const std::string&) { o.escapeNonAscii = true; }},
    OptionRow{"--format", "", "FORMAT",
              "text (the transcript, the default) or json (JSON Lines, one object per step)",
              [](Options& o, const std::string& v) {
                if (v != "text" && v != "json") {
                  throw UsageError{"--format takes text or json, not " + quotedBytes(v)};
                }
                // Reached only for "text" or "json", so a later error is still told in the format
                // asked for.
                o.json = v == "json";
              }},
    OptionRow{"--strict", "", "", "warnings make the exit status 1",
              [](Options& o, const std::string&) { o.strict = true; }},
    OptionRow{"--check", "", "",
              "only read the scripts, without a plug-in: report bad lines and every warning that "
              "needs no plug-in",
              [](Options& o, const std::string&) { o.check = true; }},
    OptionRow{"--script-from-record", "", "RECORD",
              "print an event script that records RECORD again, byte for byte, one event step "
              "per record; run nothing",
              [](Options& o, const std::string& v) { o.scriptFromRecord = v; }},
    OptionRow{"--script-out", "", "FILE",
              "write that script to FILE, byte for byte, rather than to the standard output; "
              "refused when FILE is RECORD or holds something other than an event script",
              [](Options& o, const std::string& v) { o.scriptOut = v; }},
    OptionRow{"--help", "-h, /?", "", "show this and exit",
              [](Options& o, const std::string&) { o.help = true; }},
    OptionRow{"--version", "", "", "show the version and exit",
              [](Options& o, const std::string&) { o.version = true; }},
};

// What the usage says before the options.
constexpr std::string_view kUsageHead =
    "usage: quillmark-host [OPTION]... [--] SCRIPT...\n"
    "       quillmark-host --script-from-record RECORD [--script-out FILE]\n"
    "  Runs each event script through the plug-in and prints a transcript.\n"
    "  An option's value follows it, or is joined to it: --plugin=PATH. After --\n"
    "  every argument is a script, even one that begins with -. A path with\n"
    "  blanks goes in double quotes.\n";

// Null when no row's name or spelling equals name exactly; callers pass only the part before any
// '='.
const OptionRow* knownOption(std::string_view name) {
  for (const OptionRow& option : kOptionRows) {
    if (option.name == name) return &option;
    for (std::string_view rest = option.spellings; !rest.empty();) {
      // With no ", " left, find gives npos and min makes the whole rest the last spelling: for
      // "-h, /?", "-h" is tried, then "/?".
      const std::size_t comma = std::min(rest.find(", "), rest.size());
      if (rest.substr(0, comma) == name) return &option;
      // The min keeps the last spelling from removing past the end, which would end the loop.
      rest.remove_prefix(std::min(comma + 2, rest.size()));
    }
  }
  return nullptr;
}

// words wrapped at 79 columns onto out, each line after the first starting
// with indent blanks; the first starts where out's last line ends, at column
// `column`. What is quoted in single quotes stays on one line, as it is typed.
void appendWrapped(std::string& out, std::string_view words, std::size_t column,
                   std::size_t indent) {
  constexpr std::size_t kWidth = 79;
  bool lineEmpty = true;
  for (std::size_t at = 0; at < words.size();) {
    // A word that starts with a quote ends at the first blank after its closing quote, so "'#
    // coding: cp932'" is one word; with no closing quote the rest of words is one word.
    const std::size_t quoteEnd =
        words[at] == '\'' ? std::min(words.find('\'', at + 1), words.size()) : at;
    const std::size_t end = std::min(words.find(' ', quoteEnd), words.size());
    const std::string_view word = words.substr(at, end - at);
    // A line gets a break only once it holds a word, so a word wider than the line stands alone
    // and runs past column 79; at column 21 a 10-character word ends at 32 and stays.
    if (!lineEmpty && column + 1 + word.size() > kWidth) {
      out.append("\n").append(indent, ' ');
      column = indent;
      lineEmpty = true;
    }
    if (!lineEmpty) {
      out += ' ';
      ++column;
    }
    out.append(word);
    column += word.size();
    lineEmpty = false;
    // Skips exactly one blank; two blanks in a row make an empty word.
    at = end + 1;
  }
  // Every call ends its text with a newline, so the next option starts on a fresh line.
  out += '\n';
}

// A lone "-" is taken as a script path; "/?" is the one option that starts with no dash.
bool looksLikeOption(std::string_view arg) {
  return (arg.starts_with("-") && arg != "-") || arg == "/?";
}

std::string_view withoutDashes(std::string_view name) {
  while (name.starts_with("-")) name.remove_prefix(1);
  return name;
}

// from_chars takes no sign or leading blanks, so "+1252", " 932", "12x", "" and "0" are refused,
// as is a number too large for unsigned.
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

// The suggestion, when one comes, is a long name from the rows.
UsageError unknownOption(std::string_view name) {
  std::string message = "unknown option " + quotedBytes(name);
  if (const std::optional<std::string_view> nearest = nearestOption(name)) {
    message += "; did you mean " + std::string(*nearest) + "?";
  }
  return UsageError{message};
}

// Uses the error_code overload, so a path that cannot be examined counts as not a file rather than
// throwing; symbolic links are followed.
bool isFile(const std::string& name) {
  std::error_code error;
  return std::filesystem::is_regular_file(simulation::pathFromUtf8(name), error);
}

}  // namespace

// The head, then one entry per row in the rows' order, then the exit statuses as one wrapped
// paragraph.
std::string usage() {
  // Each option's help starts at this column, on the option's line where
  // the option leaves room, else on the line below.
  constexpr std::size_t kHelpColumn = 21;
  std::string out(kUsageHead);
  for (const OptionRow& option : kOptionRows) {
    std::string names = "  ";
    if (!option.spellings.empty()) names.append(option.spellings).append(", ");
    names.append(option.name);
    if (!option.value.empty()) names.append(" ").append(option.value);
    out += names;
    // The +1 keeps a blank between names and help: "  --plugin PATH" (15) is padded with 6 blanks
    // and "  --escape-non-ascii" (20) with 1, while "  --file-encoding ENCODING" (26) puts its
    // help on the next line.
    if (names.size() + 1 <= kHelpColumn) {
      out.append(kHelpColumn - names.size(), ' ');
    } else {
      out.append("\n").append(kHelpColumn, ' ');
    }
    appendWrapped(out, option.help, kHelpColumn, kHelpColumn);
  }
  // The statuses come from kExitStatuses, joined by ";" and ended with ".", and are wrapped from
  // column 0.
  std::string words = "Exit status:";
  for (std::size_t i = 0; i < kExitStatuses.size(); ++i) {
    words.append(" ").append(std::to_string(kExitStatuses[i].status)).append(" ");
    words.append(kExitStatuses[i].meaning);
    words.append(i + 1 == kExitStatuses.size() ? "." : ";");
  }
  appendWrapped(out, words, 0, 0);
  return out;
}

// Compares names without their dashes; on a tie the earlier row wins, and fewest's starting 0
// never counts because the first row is always taken.
std::optional<std::string_view> nearestOption(std::string_view misspelt) {
  const std::string_view bare = withoutDashes(misspelt);
  std::optional<std::string_view> nearest;
  std::size_t fewest = 0;
  for (const OptionRow& option : kOptionRows) {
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
  // The first error is the one told; the arguments after it are still read,
  // so that it is told in the format asked for.
  std::optional<UsageError> firstError;
  // The try is the loop's whole body, so each argument's error is caught and reading goes on with
  // the next argument.
  for (std::size_t i = 0; i < arguments.size(); ++i) try {
      const std::string_view arg = arguments[i];
      // Scripts may stand between options; after "--" even "-x" is a script.
      if (optionsEnded || !looksLikeOption(arg)) {
        if (arg.empty()) throw UsageError{"a script is given as an empty path"};
        options.scripts.emplace_back(arg);
        continue;
      }
      if (arg == "--") {
        optionsEnded = true;
        continue;
      }
      // Only long options take "=": "-h=x" is looked up whole and refused as unknown.
      const std::size_t equals = arg.starts_with("--") ? arg.find('=') : std::string_view::npos;
      const std::string_view name = arg.substr(0, equals);
      const OptionRow* option = knownOption(name);
      if (option == nullptr) throw unknownOption(name);
      // The later of two would win without a word: the author meant one of them.
      if (!given.insert(option->name).second) {
        throw UsageError{"the option " + std::string(option->name) + " is given twice"};
      }
      std::string value;
      if (option->value.empty()) {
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
      option->set(options, value);
    } catch (const UsageError& e) {
      if (!firstError) firstError = e;
    }
  if (firstError) {
    // Set after every argument is read, so "--format json" anywhere on the line decides the format
    // of the error; an invalid --format leaves it text.
    firstError->json = options.json;
    throw *firstError;
  }
  // --help and --version skip the checks below, so "--help" alone with no script is accepted.
  if (options.help || options.version) return options;
  if (options.scriptOut && !options.scriptFromRecord) {
    throw UsageError{
        "--script-out writes the script that --script-from-record makes; give "
        "--script-from-record RECORD too",
        options.json};
  }
  // --script-from-record returns before the "no script given" check, which it would otherwise
  // fail.
  if (options.scriptFromRecord) {
    if (!options.scripts.empty()) {
      throw UsageError{"--script-from-record runs no script, yet one was given", options.json};
    }
    return options;
  }
  if (options.scripts.empty()) throw UsageError{"no script given", options.json};
  if (options.recordOut && options.scripts.size() > 1) {
    throw UsageError{"--record-out keeps the record file of one script; " +
                         std::to_string(options.scripts.size()) + " were given",
                     options.json};
  }
  // Both set how text is shown; textDisplay would let --escape-non-ascii win without a word.
  if (options.encoding && options.escapeNonAscii) {
    throw UsageError{"--encoding and --escape-non-ascii ask for two ways of showing text; give one",
                     options.json};
  }
  return options;
}

// Only the option values that are paths change form; --file-encoding, --format and the rest are
// left as they are.
void putPathsInPlatformForm(Options& options) {
  for (std::string& script : options.scripts) script = platformPathForm(std::move(script));
  if (!options.plugin.empty()) options.plugin = platformPathForm(std::move(options.plugin));
  for (std::optional<std::string>* path :
       {&options.runIn, &options.recordOut, &options.scriptFromRecord, &options.scriptOut}) {
    if (*path) **path = platformPathForm(std::move(**path));
  }
}

// Throws PathError when neighbouring arguments, joined with single blanks, name a file that not
// all of them name alone: with "my" and "script.txt" given and a file "my script.txt" present, the
// pair is refused.
void refuseSplitPaths(const std::vector<std::string>& scripts) {
  for (std::size_t first = 0; first < scripts.size(); ++first) {
    // The longest run first: "a b c" rather than "a b" when both are files.
    for (std::size_t last = scripts.size() - 1; last > first; --last) {
      const auto pieces = std::span(scripts).subspan(first, last - first + 1);
      // A run whose every piece is itself a file is left alone; those arguments are taken as the
      // separate scripts they name.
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
