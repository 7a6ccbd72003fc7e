// quillmark-host's command line: the options, how they are read, the exit
// statuses, and the usage text that --help prints (the one copy of it).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark::harness {

// The exit statuses, and what each means in the usage text.
inline constexpr int kSucceeded = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsageError = 2;
inline constexpr int kCrashed = 3;

struct ExitStatusMeaning {
  int status;
  std::string_view meaning;
};

inline constexpr std::array<ExitStatusMeaning, 4> kExitStatuses{{
    {kSucceeded, "all is well"},
    {kFailed,
     "a bad script or record, a plug-in that cannot be run or broke the host's rules, an "
     "expectation not met (with --strict: a warning)"},
    {kUsageError, "a bad command line (an option given twice, a path that cannot be used)"},
    {kCrashed, "the plug-in crashed"},
}};

// The usage text, made from the table of options (options.cpp) and
// kExitStatuses: the one copy of either.
std::string usage();

// The line after a usage error's own: the usage is one option away, and the
// error stays readable above it.
inline constexpr std::string_view kUsagePointer =
    "quillmark-host: type quillmark-host --help to see every option\n";

struct Options {
  std::vector<std::string> scripts;
  std::string plugin;
  std::optional<std::string> runIn;
  std::optional<std::string> recordOut;
  std::optional<std::string> scriptFromRecord;
  std::optional<std::string> scriptOut;  // where --script-from-record writes
  std::optional<unsigned> encoding;      // a Windows code page
  std::optional<unsigned> fileEncoding;  // a code page, or kUtf8
  bool escapeNonAscii = false;
  bool strict = false;
  bool check = false;
  bool json = false;  // --format json
  bool help = false;
  bool version = false;
};

// A command line that cannot be followed; message says why.
struct UsageError {
  std::string message;
  // The command line asks for JSON (--format json), which ends with its
  // closing object even so.
  bool json = false;
};

// Reads the arguments after the program's name. An option's value is the
// next argument or joined with '=' (--plugin=PATH); "--" ends the options;
// "-h" and "/?" ask for the help, as "--help" does. Throws UsageError, also
// for an option given twice (in either form); for an unknown option the
// message names the nearest known one when it is only a slip away.
Options parseOptions(const std::vector<std::string>& arguments);

// The option nearest to the misspelt name (given with or without its dashes,
// without a value), by edit distance counting a swap of two neighbouring
// letters as one slip; nullopt when none is close enough to be what the
// author meant.
std::optional<std::string_view> nearestOption(std::string_view misspelt);

// The author's paths in options (scripts, --plugin, --run-in, --record-out,
// --script-from-record, --script-out) in the platform's own form (platformPathForm), so
// that every message that names them shows them as the platform writes paths.
void putPathsInPlatformForm(Options& options);

// Throws PathError, which says how to quote the path, when neighbouring
// scripts of the list, joined with blanks, name a file and one of them is
// not a file (a path with blanks that reached the harness unquoted, split
// into several arguments). Looks at the files.
void refuseSplitPaths(const std::vector<std::string>& scripts);

}  // namespace quillmark::harness
