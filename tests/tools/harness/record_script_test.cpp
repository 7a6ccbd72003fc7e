// Reading a record file back into an event script: records the plug-in's own
// format wrote come back as the same lines, a string that imitates the
// record's separators is read so that the file reads to its end, and a record
// the plug-in cannot have written gets an error naming its line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/for_checks.h"
#include "simulation/host_structures.h"
#include "tests/tools/harness/step_of.h"
#include "tools/harness/files/record_script.h"
#include "tools/harness/platform/platform.h"
#include "tools/harness/steps/comment.h"
#include "tools/harness/steps/event.h"
#include "tools/harness/steps/exit.h"
#include "tools/harness/steps/expect_line.h"
#include "tools/harness/steps/expect_record.h"
#include "tools/harness/steps/folder.h"
#include "tools/harness/steps/script.h"
#include "tools/harness/steps/title.h"

namespace quillmark::harness {
namespace {

using quillmark::simulation::SimulatedHost;

using Line = EventLine;

// The record file the plug-in writes for these lines.
std::string recordOf(const std::vector<Line>& lines) {
  // The host is one shared instance, so it is reset before the lines are turned into records. The
  // host makes the string and the parameter values that each ScriptLine carries, from the test's
  // own text and numbers.
  SimulatedHost& host = SimulatedHost::instance();
  host.reset();
  std::string record;
  for (const Line& line : lines) {
    // Value-initialised, so any field not set below starts at zero.
    ScriptLine scriptLine{};
    scriptLine.code = line.code;
    scriptLine.stringParameter = host.makeString(line.text);
    // The count comes from the vector's size. Even the case with 100000 parameters fits in 32
    // bits.
    scriptLine.parameterCount = static_cast<std::int32_t>(line.parameters.size());
    scriptLine.parameters = host.makeParameters(line.parameters);
    // The same string goes to every call and is returned after the loop, so the records stand in
    // the order of the lines. An empty list gives an empty record.
    formatRecord(scriptLine, record);
  }
  return record;
}

// The event steps of a script that starts recording and ends in exit, as the
// harness reads it.
std::vector<Line> eventsOf(const std::string& script) {
  // The name is only what messages about this text say it comes from.
  const EventScript parsed = parseEventScript(script, "from-record.events");
  // Even an empty record gives the starting comment and the exit. EXPECT rather than ASSERT lets
  // the loop still report whatever steps there are.
  EXPECT_GE(parsed.steps.size(), 2U);
  std::vector<Line> events;
  for (const std::unique_ptr<Step>& step : parsed.steps) {
    // Comparing unique_ptrs compares the pointers, so this matches the very first step. A script
    // of one step would take this branch and never reach the exit check.
    if (step == parsed.steps.front()) {
      EXPECT_EQ(stepAs<CommentStep>(step).parsed().rawText, "quillmark_start_record");
    } else if (step == parsed.steps.back()) {
      EXPECT_TRUE(isStep<ExitStep>(step));
    } else {
      // Every step between the first and the last must be an event step. Its line comes back as
      // code, text and parameters, to compare with what was recorded.
      events.push_back(stepAs<EventStep>(step).eventLine());
    }
  }
  return events;
}

// Equal bytes, or where they first differ: a message short enough to read
// however long the strings are.
testing::AssertionResult sameBytes(std::string_view actual, std::string_view expected) {
  if (actual == expected) return testing::AssertionSuccess();
  // The four-iterator mismatch stops at the shorter end, so at is the first differing byte or the
  // shorter length. "abd" against "abc" gives 2, and "ab" against "abc" also gives 2, with the
  // actual side then shown as empty.
  const auto at = static_cast<std::size_t>(
      std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end()).first -
      actual.begin());
  // At most 40 bytes are shown from each side. substr only shortens at the end, and at never
  // exceeds either length, so it does not throw.
  constexpr std::size_t kShown = 40;
  return testing::AssertionFailure()
         << "from byte " << at << " (of " << actual.size() << " and " << expected.size()
         << "): " << quotedBytes(actual.substr(at, kShown)) << " instead of "
         << quotedBytes(expected.substr(at, kShown));
}

// Equal values, or the first that differs, however many there are.
testing::AssertionResult sameValues(const std::vector<std::int32_t>& actual,
                                    const std::vector<std::int32_t>& expected) {
  if (actual == expected) return testing::AssertionSuccess();
  const auto at = static_cast<std::size_t>(
      std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end()).first -
      actual.begin());
  // When one list is the start of the other, at equals the shorter size and that side reads
  // "none". For example, {1, 2} against {1, 2, 3} gives value 3: none instead of 3.
  const auto value = [&](const std::vector<std::int32_t>& values) {
    return at < values.size() ? std::to_string(values[at]) : std::string("none");
  };
  // Values are counted from 1, as a record numbers its parameters, so a difference at index 0 is
  // reported as value 1.
  return testing::AssertionFailure()
         << "value " << at + 1 << " (of " << actual.size() << " and " << expected.size()
         << "): " << value(actual) << " instead of " << value(expected);
}

// The ASSERT returns from this helper when the counts differ, so the loop never indexes past
// either vector. The test itself carries on.
void expectSameLines(const std::vector<Line>& actual, const std::vector<Line>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    // Each failure below is marked with its line number, counted from 1.
    SCOPED_TRACE("line " + std::to_string(i + 1));
    EXPECT_EQ(actual[i].code, expected[i].code);
    EXPECT_TRUE(sameBytes(actual[i].text, expected[i].text));
    EXPECT_TRUE(sameValues(actual[i].parameters, expected[i].parameters));
  }
}

// Steps of 7919 from -50000 give distinct values of both signs. Index 0 gives -50000, index 1
// gives -42081, and index 99999 gives 791842081. That is well below INT32_MAX, so no product
// overflows for the count used here.
std::vector<std::int32_t> countingUpTo(std::int32_t count) {
  std::vector<std::int32_t> values;
  for (std::int32_t i = 0; i < count; ++i) values.push_back(i * 7919 - 50000);
  return values;
}

// The lines are both what recordOf writes and what reading the record must give back.
struct RoundTripCase {
  const char* name;
  std::vector<Line> lines;
};

TEST(RecordScriptTest, EveryRecordComesBackAsTheLineThatWroteIt) {
  // The NUL case builds its std::string with an explicit length of 9, so the bytes after the NUL
  // are kept. The extremes case puts INT32_MIN and INT32_MAX in both the code and the parameters.
  const RoundTripCase cases[] = {
      {"no records", {}},
      {"three parameters", {{101, "Hi", {0, 5, -1}}}},
      {"no parameters, empty string", {{0, "", {}}}},
      {"the extremes", {{INT32_MIN, "x", {INT32_MIN, INT32_MAX, 0}}, {INT32_MAX, "y", {}}}},
      {"double quotes",
       {{1, "say \"hi\"", {}}, {2, "\"", {1}}, {3, "\"\"", {}}, {4, "ends in \"", {}}}},
      {"line feeds", {{1, "two\nlines", {}}, {2, "\n", {}}, {3, "\n\nend\n", {7}}}},
      {"carriage returns",
       {{1, "crlf\r\nend", {}}, {2, "a\rb", {}}, {3, "x\r", {}}, {4, "\r\r\n\r", {}}}},
      {"NUL, high bytes, backslash, tab", {{1, std::string("a\0b\x80\xff\\\t~\x7f", 9), {3}}}},
      {"many parameters", {{5, "long", countingUpTo(100000)}, {6, "after", {1}}}},
      {"the heading's text at the string's start", {{2, "\nNumber parameters:\n", {3}}}},
  };
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string record = recordOf(c.lines);
    // rec.txt is only the name put into warnings and errors.
    const ScriptFromRecord result = scriptFromRecord(record, "rec.txt");
    // None of these strings holds a double quote followed by a line end and the line 'Number
    // parameters:'. So reading has no end to choose between and must give no warning.
    EXPECT_TRUE(result.warnings.empty());
    // Reading the record must give back exactly the lines recordOf wrote it from.
    expectSameLines(eventsOf(result.script), c.lines);
  }
}

TEST(RecordScriptTest, AnEmptyRecordGivesOnlyTheStartOfRecordingAndExit) {
  // An empty record still gives the starting comment and the exit, with nothing between them.
  EXPECT_EQ(scriptFromRecord("", "rec.txt").script, "comment quillmark_start_record\nexit\n");
}

TEST(RecordScriptTest, TheScriptIsOneEventStepPerRecordInTheScriptsEscapes) {
  const std::string record =
      recordOf({{101, "Who \"goes\"\nthere?\r\n", {0, -2, 2}}, {201, "", {}}});
  // Quotes, line feeds and carriage returns in the text come back as \", \n and \r. A line with no
  // parameters ends with its quoted string.
  EXPECT_EQ(scriptFromRecord(record, "rec.txt").script,
            "comment quillmark_start_record\n"
            "event 101 \"Who \\\"goes\\\"\\nthere?\\r\\n\" 0 -2 2\n"
            "event 201 \"\"\n"
            "exit\n");
}

// The warnings, "rec.txt:LINE: warning[ID]: ..." with the record's line numbers.
std::string holdsTheEndWarning(int line, int holdsOn, int endsOn) {
  // line is where the warning is put, holdsOn is the line where the string holds the end's text,
  // and endsOn is the line of the end chosen. In every case below, line equals holdsOn, the
  // string's first line.
  return "rec.txt:" + std::to_string(line) +
         ": warning[record-string-end-chosen]: the string parameter holds the text that ends one "
         "(a double quote, a line "
         "end and the line 'Number parameters:') on line " +
         std::to_string(holdsOn) + "; read as ending on line " + std::to_string(endsOn) +
         ", the first end from which the rest of the file reads";
}
// warnings are the whole messages, in the order given.
struct SeparatorCase {
  const char* name;
  std::vector<Line> lines;
  std::vector<std::string> warnings;
  // An empty value means the reading equals lines, so no case can expect a reading of no lines.
  std::vector<Line> reading = {};  // when it is not `lines`: the first ends that read to the end
};

TEST(RecordScriptTest, AStringHoldingWhatEndsOneIsReadSoThatTheRestReadsWithAWarning) {
  const SeparatorCase cases[] = {
      {"the end's text in two strings",
       {{1, "a\"\nNumber parameters:\nb", {5}}, {2, "\"\nNumber parameters:\n", {}}},
       {holdsTheEndWarning(2, 2, 4), holdsTheEndWarning(9, 9, 11)}},
      {"a parameter line after it",
       {{7, "x\"\nNumber parameters:\n1: 3", {4}}},
       {holdsTheEndWarning(2, 2, 4)}},
      {"a record's whole end after it, and no record",
       {{8, "x\"\nNumber parameters:\n1: 2\n\nnot a record", {}}},
       {holdsTheEndWarning(2, 2, 6)}},
      {"a record's end after it, and a record cut short",
       {{9, "x\"\nNumber parameters:\n\nEventCommand type: 5\nString par", {1}}},
       {holdsTheEndWarning(2, 2, 6)}},
      {"a record without its empty line, and then a whole one",
       {{5,
         "ab\"\nNumber parameters:\n1: 5\nEventCommand type: 101\nString parameter: \"two\nlines",
         {7}}},
       {holdsTheEndWarning(2, 2, 7)}},
      {"many times over",
       {{10,
         [] {
           // Each repetition is a quote, a line end and the heading's line, which is the end's
           // text once over.
           std::string text;
           for (int i = 0; i < 20000; ++i) text += "\"\nNumber parameters:\n";
           return text;
         }(),
         {2}}},
       {holdsTheEndWarning(2, 2, 40002)}},
      // Two records write the same bytes, and so does every file of several
      // records read as one with a longer string: the plain reading is taken,
      // without a warning.
      {"its record's end and the next record: read as two records",
       {{1, "a\"\nNumber parameters:\n\nEventCommand type: 5\nString parameter: \"b", {}}},
       {},
       {{1, "a", {}}, {5, "b", {}}}},
      {"the same in the second record, with parameters",
       {{3, "plain", {1}},
        {4,
         "x\"\nNumber parameters:\n1: 9\n\nEventCommand type: -6\nString parameter: \"y",
         {2, 3}}},
       {},
       {{3, "plain", {1}}, {4, "x", {9}}, {-6, "y", {2, 3}}}},
  };
  for (const SeparatorCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string record = recordOf(c.lines);
    const ScriptFromRecord result = scriptFromRecord(record, "rec.txt");
    // A record whose string end had to be chosen must give exactly the expected warnings, in
    // order.
    EXPECT_EQ(result.warnings, c.warnings);
    const std::vector<Line> events = eventsOf(result.script);
    // When reading is empty, the expected events are the lines themselves.
    expectSameLines(events, c.reading.empty() ? c.lines : c.reading);
    // Every reading records the same bytes.
    EXPECT_TRUE(sameBytes(recordOf(events), record));
  }
}

// record holds its own text, since the cases build it by concatenation. error is compared to
// e.what() in full.
struct BadRecordCase {
  const char* name;
  std::string record;
  const char* error;  // the whole message
};

TEST(RecordScriptTest, ARecordThePlugInCannotHaveWrittenIsRefusedAtItsLine) {
  const std::string good = recordOf({{101, "two\nlines", {7}}});  // lines 1 to 6
  const std::string type = "EventCommand type: 5\r\n";
  const std::string string = type + "String parameter: \"ab\"\r\n";
  const std::string heading = string + "Number parameters:\r\n";
  const BadRecordCase cases[] = {
      {"cut short in the first line", "EventCommand type: 5",
       "rec.txt:1: the record is cut short: the file ends inside this line"},
      {"cut short in the first line's label", good + "EventComm",
       "rec.txt:7: the record is cut short: the file ends inside the record's first line"},
      {"cut short before the string line", good + type,
       "rec.txt:8: the record is cut short: the file ends before the string parameter's line"},
      {"cut short in the string", good + type + "String parameter: \"ab\"\r\nNumber param",
       "rec.txt:8: the string parameter that starts here never ends: no double quote after it "
       "is followed by a line end and the line 'Number parameters:' (the record is cut short, "
       "or that line is not as the plug-in writes it)"},
      {"cut short after the heading", heading,
       "rec.txt:4: the record is cut short: the empty line that ends it is missing"},
      {"cut short in a parameter line", heading + "1: 5",
       "rec.txt:4: the record is cut short: the file ends inside this line"},
      {"cut short before the empty line", heading + "1: 5\r\n",
       "rec.txt:5: the record is cut short: the empty line that ends it is missing"},
      {"the empty line missing before the next record", heading + "1: 5\r\n" + type,
       "rec.txt:5: 'EventCommand type: 5' is neither the line of numeric parameter 2 "
       "('2: VALUE') nor the empty line that ends the record"},
      {"a bad first line", good + "Eventcommand type: 5\r\n",
       "rec.txt:7: the record's first line must start with 'EventCommand type: '"},
      {"a bad string line", type + "String parameter: ab\r\n",
       "rec.txt:2: the string parameter's line must start with 'String parameter: \"'"},
      {"a code that is no number", "EventCommand type: five\r\n",
       "rec.txt:1: the code 'five' is not a whole number from -2147483648 to 2147483647, "
       "written without a plus sign or leading zeros"},
      {"a code out of range", "EventCommand type: 2147483648\r\n",
       "rec.txt:1: the code '2147483648' is not a whole number from -2147483648 to 2147483647, "
       "written without a plus sign or leading zeros"},
      {"a code with a leading zero", "EventCommand type: 05\r\n",
       "rec.txt:1: the code '05' is not a whole number from -2147483648 to 2147483647, "
       "written without a plus sign or leading zeros"},
      {"a code with a plus sign", "EventCommand type: +5\r\n",
       "rec.txt:1: the code '+5' is not a whole number from -2147483648 to 2147483647, "
       "written without a plus sign or leading zeros"},
      {"minus zero as a value", heading + "1: -0\r\n\r\n",
       "rec.txt:4: the value of numeric parameter 1, '-0', is not a whole number from "
       "-2147483648 to 2147483647, written without a plus sign or leading zeros"},
      {"a value out of range", heading + "1: -2147483649\r\n\r\n",
       "rec.txt:4: the value of numeric parameter 1, '-2147483649', is not a whole number from "
       "-2147483648 to 2147483647, written without a plus sign or leading zeros"},
      {"a value with two blanks before it", heading + "1: 0\r\n2:  5\r\n\r\n",
       "rec.txt:5: the value of numeric parameter 2, ' 5', is not a whole number from "
       "-2147483648 to 2147483647, written without a plus sign or leading zeros"},
      {"parameters numbered from 0", heading + "0: 5\r\n\r\n",
       "rec.txt:4: numeric parameter 1 is numbered 0 here; a record numbers them from 1 in "
       "order"},
      {"a parameter skipped", heading + "1: 5\r\n3: 5\r\n\r\n",
       "rec.txt:5: numeric parameter 2 is numbered 3 here; a record numbers them from 1 in "
       "order"},
      {"a parameter line without its separator", heading + "1 5\r\n\r\n",
       "rec.txt:4: '1 5' is neither the line of numeric parameter 1 ('1: VALUE') nor the empty "
       "line that ends the record"},
      // Two places end the string and neither reads on: the fault is the
      // one the first end meets, at its line, not the last end's.
      {"no end of the string reads on",
       type + "String parameter: \"a\"\r\nNumber parameters:\r\n1: x\r\nb\"\r\n"
              "Number parameters:\r\n1: y\r\n\r\n",
       "rec.txt:4: the value of numeric parameter 1, 'x', is not a whole number from "
       "-2147483648 to 2147483647, written without a plus sign or leading zeros"},
      {"an extra empty line after a record", good + "\r\n",
       "rec.txt:7: the record's first line must start with 'EventCommand type: '"},
      {"line ends without CR", "EventCommand type: 5\nString parameter: \"\"\n",
       "rec.txt:1: this line ends in LF alone; the plug-in ends every line, and writes every "
       "LF in a string parameter, as CR LF"},
      {"an LF alone inside a string", good + type + "String parameter: \"a\nb\"\r\n",
       "rec.txt:8: this line ends in LF alone; the plug-in ends every line, and writes every "
       "LF in a string parameter, as CR LF"},
  };
  // A case passes only by throwing ScriptError. If reading succeeds instead, the script that was
  // read is shown. An exception of another type is left for gtest to report.
  for (const BadRecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      const ScriptFromRecord result = scriptFromRecord(c.record, "rec.txt");
      ADD_FAILURE() << "read without an error:\n" << result.script;
    } catch (const ScriptError& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }
}

TEST(RecordScriptTest, AMissingRecordFileIsNamed) {
  try {
    // The path is relative and its folder does not exist. The error must name the path exactly as
    // given.
    scriptFromRecordFile("no-such-folder/QuillmarkRecord.txt", TextDisplay(), nullptr);
    ADD_FAILURE() << "read a missing file";
  } catch (const ScriptError& e) {
    EXPECT_EQ(std::string(e.what()), "no-such-folder/QuillmarkRecord.txt: no such file");
  }
}

TEST(RecordScriptTest, AGamesCodePageGivesAScriptSavedInItAndDeclaredSo) {
  const std::filesystem::path file =
      std::filesystem::path(::testing::TempDir()) / "record-in-932.txt";
  {
    // Binary mode keeps the CR LF bytes as written. The inner block closes the stream, so the file
    // is complete before it is read.
    std::ofstream out(file, std::ios::binary);
    out << "EventCommand type: 1\r\nString parameter: \"\x95\x5c\xfa\x4a\"\r\n"
           "Number parameters:\r\n\r\n";
  }
  // The page is shared with the display made from it, and is passed again as a plain pointer for
  // the read.
  const auto page = std::make_shared<const CodePage>(932);
  const ScriptFromRecord result =
      scriptFromRecordFile(file.string(), TextDisplay::decoding(page), page.get());
  // The file is removed straight after the read, before the checks.
  std::filesystem::remove(file);
  // The script must declare the page on its first line.
  EXPECT_TRUE(result.script.starts_with("# coding: cp932\n")) << result.script;
  // 表 in its own bytes; the IBM duplicate of Ⅰ escaped, as its text would
  // give the NEC bytes.
  EXPECT_NE(result.script.find("\"\x95\x5c\\xfa\\x4a\""), std::string::npos) << result.script;
}

}  // namespace
}  // namespace quillmark::harness
