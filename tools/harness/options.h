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

// The options part of the usage text; usage() adds the exit statuses.
inline constexpr std::string_view kUsageOptions =
    "usage: quillmark-host [OPTION]... SCRIPT...\n"
    "       quillmark-host --script-from-record RECORD\n"
    "  Runs each event script through the plug-in and prints a transcript.\n"
    "  --plugin PATH      the plug-in to load (default: the one beside quillmark-host)\n"
    "  --run-in DIR       the host's current directory, kept afterwards (default: a\n"
    "                     fresh temporary directory, removed afterwards); refused\n"
    "                     when DIR is a file or already holds a record file\n"
    "  --record-out FILE  keep the record file as FILE (one script only); FILE is\n"
    "                     left as it was when the script writes no record file\n"
    "  --encoding CODEPAGE\n"
    "                     show the text bytes of the script and the record file as\n"
    "                     characters of that Windows code page (1252, 932, ...)\n"
    "                     in place of UTF-8\n"
    "  --escape-non-ascii show every byte beyond ASCII as \\xHH\n"
    "  --format FORMAT    text (the transcript, the default) or json (JSON Lines,\n"
    "                     one object per step)\n"
    "  --strict           warnings make the exit status 1\n"
    "  --check            only read the scripts, without a plug-in: report bad lines\n"
    "                     and every warning that needs no plug-in\n"
    "  --script-from-record RECORD\n"
    "                     print an event script that records RECORD again, byte\n"
    "                     for byte, one event step per record; run nothing\n"
    "  -h, --help         show this and exit\n"
    "  --version          show the version and exit\n";

// The usage text: kUsageOptions, then "Exit status:" made from kExitStatuses.
std::string usage();

struct Options {
  std::vector<std::string> scripts;
  std::string plugin;
  std::optional<std::string> runIn;
  std::optional<std::string> recordOut;
  std::optional<std::string> scriptFromRecord;
  std::optional<unsigned> encoding;  // a Windows code page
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
};

// Throws UsageError, also for an option given twice.
Options parseOptions(const std::vector<std::string>& arguments);

}  // namespace quillmark::harness
