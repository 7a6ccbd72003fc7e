// quillmark-host's command line as authors type it: each row is the arguments
// and the options they give, or the one-line error they get.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "simulation/utf8_path.h"
#include "tools/harness/command/options.h"
#include "tools/harness/platform/file_errors.h"
#include "tools/harness/platform/platform.h"
#include "tools/harness/read/script_text.h"

namespace quillmark::harness {
namespace {

// A row's options: the defaults, with what the row sets.
using Set = void (*)(Options&);

// A row of the parse table: what names the row in failure traces, arguments are the words
// parseOptions receives (no program name, since "-h" alone asks for help), and expected edits a
// default Options into the one the row must give.
struct ParseCase {
  const char* what;
  std::vector<std::string> arguments;
  Set expected;
};

// Each row starts from a default-constructed Options, so any field a row leaves untouched must
// come out at its default; each capture-free lambda converts to the Set function pointer.
const ParseCase kParseCases[] = {
    {"a script alone", {"scene.events"}, [](Options& o) { o.scripts = {"scene.events"}; }},
    {"a value after its option",
     {"--plugin", "p.dll", "--run-in", "run", "--record-out", "r.txt", "s.events"},
     [](Options& o) {
       o.scripts = {"s.events"};
       o.plugin = "p.dll";
       o.runIn = "run";
       o.recordOut = "r.txt";
     }},
    {"a value joined with =",
     {"--plugin=p.dll", "--run-in=run", "--record-out=x.txt", "--encoding=932", "s.events"},
     [](Options& o) {
       o.scripts = {"s.events"};
       o.plugin = "p.dll";
       o.runIn = "run";
       o.recordOut = "x.txt";
       // The joined form sets the same fields as the separate form above, with the code page held
       // as its number.
       o.encoding = 932;
     }},
    {"how the scripts are saved, by a name editors give it",
     {"--file-encoding", "Shift_JIS", "s.events"},
     [](Options& o) {
       o.scripts = {"s.events"};
       // The name Shift_JIS maps to the same number, 932, that --encoding takes as digits.
       o.fileEncoding = 932;
     }},
    {"saved as UTF-8, beside the game's code page",
     {"--file-encoding=utf-8", "--encoding=932", "s.events"},
     [](Options& o) {
       o.scripts = {"s.events"};
       // fileEncoding and encoding are separate fields: one is how the script file is stored, the
       // other the code page the game's text is in.
       o.fileEncoding = kUtf8;
       o.encoding = 932;
     }},
    {"an = in a joined value is the value's",
     {"--record-out=a=b.txt", "s.events"},
     [](Options& o) {
       o.scripts = {"s.events"};
       // Only the first = splits the name from the value, so "--record-out=a=b.txt" gives the
       // value "a=b.txt".
       o.recordOut = "a=b.txt";
     }},
    {"a value that begins with a dash is the option's",
     {"--record-out", "-r.txt", "s.events"},
     [](Options& o) {
       o.scripts = {"s.events"};
       // An option that takes a value consumes the next argument even when it starts with a dash,
       // so "-r.txt" is never read as an unknown option.
       o.recordOut = "-r.txt";
     }},
    {"a value in another writing system, either form",
     {"--plugin=\xe3\x83\x97\xe3\x83\xa9\xe3\x82\xb0 \xc3\xa9.dll", "--run-in",
      "\xe5\xae\x9f\xe8\xa1\x8c", "\xe5\xa0\xb4\xe9\x9d\xa2.events"},
     [](Options& o) {
       // Non-ASCII UTF-8 bytes pass through unchanged, both in the joined value and in the
       // separate one.
       o.scripts = {"\xe5\xa0\xb4\xe9\x9d\xa2.events"};
       o.plugin = "\xe3\x83\x97\xe3\x83\xa9\xe3\x82\xb0 \xc3\xa9.dll";
       o.runIn = "\xe5\xae\x9f\xe8\xa1\x8c";
     }},
    {"-- ends the options",
     {"--strict", "--", "--check", "-h"},
     [](Options& o) {
       // Every argument after the first -- is a script, even ones that look like options.
       o.scripts = {"--check", "-h"};
       o.strict = true;
     }},
    {"a second -- after the first is a script",
     {"--", "--", "a"},
     [](Options& o) {
       // Only the first -- is a separator; the second becomes a script named "--".
       o.scripts = {"--", "a"};
     }},
    {"a lone dash is a script", {"-"}, [](Options& o) { o.scripts = {"-"}; }},
    {"-h asks for the help", {"-h"}, [](Options& o) { o.help = true; }},
    {"/? asks for the help", {"/?"}, [](Options& o) { o.help = true; }},
    {"the help with other options",
     {"--strict", "/?", "s.events"},
     [](Options& o) {
       // Asking for help does not stop the parse: the other arguments still land in their fields.
       o.scripts = {"s.events"};
       o.strict = true;
       o.help = true;
     }},
    {"flags anywhere among the scripts",
     {"a.events", "--check", "b.events", "--strict"},
     [](Options& o) {
       // Scripts keep their order while the flags between them are taken out.
       o.scripts = {"a.events", "b.events"};
       o.strict = true;
       o.check = true;
     }},
    {"--script-from-record alone",
     {"--script-from-record=r.txt"},
     [](Options& o) { o.scriptFromRecord = "r.txt"; }},
    {"--script-from-record with --script-out",
     {"--script-out", "replay.events", "--script-from-record", "r.txt"},
     [](Options& o) {
       // No script here: --script-from-record runs none, so "no script given" is not raised, and
       // --script-out may come before it.
       o.scriptFromRecord = "r.txt";
       o.scriptOut = "replay.events";
     }},
    {"--format json",
     {"--format=json", "s.events"},
     [](Options& o) {
       o.scripts = {"s.events"};
       o.json = true;
     }},
};

// Every field of the options, so that a row is compared whole.
auto fields(const Options& o) {
  // std::tie builds a tuple of references, so EXPECT_EQ compares all fields at once and prints
  // both tuples on a mismatch; a field of Options left out here goes unchecked.
  return std::tie(o.scripts, o.plugin, o.runIn, o.recordOut, o.scriptFromRecord, o.scriptOut,
                  o.encoding, o.fileEncoding, o.escapeNonAscii, o.strict, o.check, o.json, o.help,
                  o.version);
}

class ParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, GivesTheOptions) {
  SCOPED_TRACE(GetParam().what);
  Options expected;
  // The row's lambda turns the defaults into the expected options.
  GetParam().expected(expected);
  const Options options = parseOptions(GetParam().arguments);
  EXPECT_EQ(fields(options), fields(expected));
}

// One test instance per row of kParseCases, under the prefix Rows.
INSTANTIATE_TEST_SUITE_P(Rows, ParseTest, testing::ValuesIn(kParseCases));

// Arguments parseOptions must refuse, with the exact one-line message of the UsageError it throws.
struct ErrorCase {
  const char* what;
  std::vector<std::string> arguments;
  std::string error;
};

// Rows cover slips near a known option (these get a "did you mean" hint), an option given twice in
// either form, values missing, empty or given to a flag, bad code pages, and combinations of
// options that exclude each other.
const ErrorCase kErrorCases[] = {
    {"a transposed pair",
     {"--strcit", "s.events"},
     "unknown option \"--strcit\"; did you mean --strict?"},
    {"one letter left out, with a value",
     {"--recrd-out=x.txt", "s.events"},
     "unknown option \"--recrd-out\"; did you mean --record-out?"},
    {"one dash short",
     {"-strict", "s.events"},
     "unknown option \"-strict\"; did you mean --strict?"},
    {"another word", {"--frobnicate", "s.events"}, "unknown option \"--frobnicate\""},
    {"too short to guess from", {"-x", "s.events"}, "unknown option \"-x\""},
    {"given twice", {"--strict", "--strict", "s.events"}, "the option --strict is given twice"},
    {"given twice in two forms",
     {"--plugin", "a", "--plugin=b", "s.events"},
     "the option --plugin is given twice"},
    {"-h and --help are one option", {"-h", "--help"}, "the option --help is given twice"},
    {"a value missing at the end", {"s.events", "--run-in"}, "the option --run-in needs a value"},
    {"an empty joined value", {"--run-in=", "s.events"}, "the option --run-in needs a value"},
    {"an empty record file",
     {"--record-out", "", "s.events"},
     "the option --record-out is given an empty value"},
    {"an empty script file",
     {"--script-from-record", "r.txt", "--script-out", ""},
     "the option --script-out is given an empty value"},
    {"a value for a flag", {"--strict=yes", "s.events"}, "the option --strict takes no value"},
    {"no script", {"--strict"}, "no script given"},
    {"no script after --", {"--"}, "no script given"},
    {"a code page that is no number",
     {"--encoding=shift-jis", "s.events"},
     "--encoding takes a Windows code page's number, such as 1252 or 932, not \"shift-jis\""},
    {"code page 0",
     {"--encoding", "0", "s.events"},
     "--encoding takes a Windows code page's number, such as 1252 or 932, not \"0\""},
    {"a code page and every byte escaped",
     {"--encoding", "932", "--escape-non-ascii", "s.events"},
     "--encoding and --escape-non-ascii ask for two ways of showing text; give one"},
    {"an encoding the harness does not know",
     {"--file-encoding=klingon", "s.events"},
     "--file-encoding takes utf-8 or a Windows code page (cp932 or 932, shift_jis, cp1252, "
     "...), not \"klingon\""},
    {"--record-out with two scripts",
     {"--record-out=x", "a", "b"},
     "--record-out keeps the record file of one script; 2 were given"},
    {"a script with --script-from-record",
     {"--script-from-record", "r", "a"},
     "--script-from-record runs no script, yet one was given"},
    {"--script-out without --script-from-record",
     {"--script-out=replay.events", "a"},
     "--script-out writes the script that --script-from-record makes; give "
     "--script-from-record RECORD too"},
};

class ParseErrorTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(ParseErrorTest, SaysWhatIsWrongInOneLine) {
  try {
    parseOptions(GetParam().arguments);
    // Reaching this line means parseOptions returned; FAIL ends the test, naming the row.
    FAIL() << GetParam().what << ": no error";
  } catch (const UsageError& e) {
    // Only UsageError is caught here; any other exception escapes and the test fails with it.
    EXPECT_EQ(e.message, GetParam().error) << GetParam().what;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, ParseErrorTest, testing::ValuesIn(kErrorCases));

// nearestOption gives the known option one slip from a mistyped one, or nothing: "--chekc" is
// "--check" with two letters swapped, and "verison" without dashes still gives "--version".
TEST(NearestOptionTest, NamesOnlyWhatIsASlipAway) {
  EXPECT_EQ(nearestOption("--chekc"), "--check");
  EXPECT_EQ(nearestOption("--escape-non-ascci"), "--escape-non-ascii");
  EXPECT_EQ(nearestOption("verison"), "--version");
  // Two slips in a five-letter word: another word, not a slip.
  EXPECT_EQ(nearestOption("--chair"), std::nullopt);
  // "--record" lacks the four characters "-out" of --record-out, more than a slip; "--" alone is
  // near no option.
  EXPECT_EQ(nearestOption("--record"), std::nullopt);
  EXPECT_EQ(nearestOption("--"), std::nullopt);
}

// platformPathForm turns forward slashes into backslashes on Windows and elsewhere leaves a path
// as it is, backslashes included.
TEST(PathFormTest, WindowsPathsShowBackslashes) {
#if defined(_WIN32)
  EXPECT_EQ(platformPathForm("scenes/intro.events"), "scenes\\intro.events");
  // Mixed separators in one path all come out as backslashes.
  EXPECT_EQ(platformPathForm("C:\\kit/rehearsal/Quillmark.dll"),
            "C:\\kit\\rehearsal\\Quillmark.dll");
#else
  EXPECT_EQ(platformPathForm("scenes/intro.events"), "scenes/intro.events");
  EXPECT_EQ(platformPathForm("a\\b"), "a\\b");
#endif
}

// A path with blanks that the shell split into arguments.
class SplitPathTest : public testing::Test {
 protected:
  // Each test gets a folder under the temp directory holding a subfolder whose name has a blank,
  // and three script files that each hold the line "exit".
  void SetUp() override {
    folder = std::filesystem::temp_directory_path() / "quillmark-options-test";
    std::filesystem::create_directories(folder / "My Scenes");
    for (const char* name : {"My Scenes/intro one.events", "solo.events", "two words.events"}) {
      // pathFromUtf8 makes a filesystem path from the UTF-8 name, so the slash in "My Scenes/intro
      // one.events" puts that file inside the subfolder.
      std::ofstream(folder / simulation::pathFromUtf8(name)) << "exit\n";
    }
  }
  // Every test reuses the same folder name, so it is removed whole after each one.
  void TearDown() override { std::filesystem::remove_all(folder); }

  // The first piece names the folder; the ones after it are as the shell
  // left them.
  std::vector<std::string> split(std::string first, std::vector<std::string> rest) const {
    // Only the first piece gets the folder in front: split("My", {"Scenes/intro", "one.events"})
    // gives three arguments that, joined with blanks, name the file SetUp made.
    rest.insert(rest.begin(), simulation::utf8Name(folder) + "/" + first);
    return rest;
  }

  // Set in SetUp and used by split and by the tests to build full names.
  std::filesystem::path folder;
};

TEST_F(SplitPathTest, NamesTheJoinedPathAndHowToQuoteIt) {
  const std::vector<std::string> scripts = split("My", {"Scenes/intro", "one.events"});
  try {
    // refuseSplitPaths throws a PathError when arguments joined with blanks name a file that
    // exists.
    refuseSplitPaths(scripts);
    FAIL() << "no error";
  } catch (const PathError& e) {
    // The message quotes the joined path, says it came as 3 arguments, and tells the author to put
    // it in double quotes.
    EXPECT_EQ(std::string(e.what()), "\"" + simulation::utf8Name(folder) +
                                         "/My Scenes/intro one.events\": came as 3 arguments, "
                                         "split at its blanks; put a path with blanks in double "
                                         "quotes");
  }
}

// No error when each argument names a file by itself, or when the joined name is no file either.
TEST_F(SplitPathTest, LeavesScriptsThatAreThere) {
  // Each piece is a file of its own: two scripts, not one split.
  EXPECT_NO_THROW(refuseSplitPaths({simulation::utf8Name(folder / "solo.events"),
                                    simulation::utf8Name(folder / "two words.events")}));
  // Missing, but nothing joined is a file: the reader names it.
  EXPECT_NO_THROW(refuseSplitPaths(split("missing", {"script.events"})));
}

}  // namespace
}  // namespace quillmark::harness
