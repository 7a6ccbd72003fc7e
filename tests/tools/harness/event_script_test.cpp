// The harness's script reader: what a script line becomes, how a host parses a
// comment line, and the error each bad line gets.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tests/tools/harness/step_of.h"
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

TEST(EventScriptTest, StepsCarryTheirLineNumbersAndSkipNotesAndBlankLines) {
  const EventScript script = parseEventScript(
      "# a note\n"
      "title\r\n"
      "\n"
      "   \t\n"
      "  # an indented note\n"
      "folder missing\n"
      "event 101 \"Hi\" 0 5 -1\n"
      "folder present\n"
      "exit",
      "s.events");
  // Nine lines give five steps: the note, the empty line, the tab-only line and the indented note
  // make none.
  ASSERT_EQ(script.steps.size(), 5u);
  EXPECT_EQ(script.steps[0]->line(), 2u);
  EXPECT_TRUE(isStep<TitleScreenStep>(script.steps[0]));
  // "folder missing" gives present() false, and "folder present" later gives true.
  EXPECT_FALSE(stepAs<FolderStep>(script.steps[1]).present());
  const auto& event = stepAs<EventStep>(script.steps[2]).eventLine();
  EXPECT_EQ(script.steps[2]->line(), 7u);
  EXPECT_EQ(event.code, 101);
  EXPECT_EQ(event.text, "Hi");
  // The numbers after the quoted text become the parameters in order, negatives included.
  EXPECT_EQ(event.parameters, (std::vector<std::int32_t>{0, 5, -1}));
  EXPECT_TRUE(stepAs<FolderStep>(script.steps[3]).present());
  EXPECT_EQ(script.steps[4]->line(), 9u);
  EXPECT_TRUE(isStep<ExitStep>(script.steps[4]));
}

// The code reaches INT32_MIN and a parameter reaches INT32_MAX. Several blanks may separate the
// fields.
TEST(EventScriptTest, EventLinesTakeEveryEscapeAndTheWholeInt32Range) {
  const EventScript script = parseEventScript(
      "event -2147483648 \"a\\\"b\\\\c\\nd\\re\\tf\\0g\\x80\\xfF\"   2147483647\n"
      "event 0 \"\"\n",
      "s.events");
  const auto& first = stepAs<EventStep>(script.steps[0]).eventLine();
  EXPECT_EQ(first.code, INT32_MIN);
  // The expected string is given an explicit length of 15 because \0 decodes to a NUL byte, which
  // a plain literal would cut off. Each escape yields one byte, and hex digits may be of either
  // case.
  EXPECT_EQ(first.text, std::string("a\"b\\c\nd\re\tf\0g\x80\xff", 15));
  EXPECT_EQ(first.parameters, (std::vector<std::int32_t>{INT32_MAX}));
  const auto& second = stepAs<EventStep>(script.steps[1]).eventLine();
  // An empty quoted string with nothing after it gives empty text and no parameters.
  EXPECT_EQ(second.text, "");
  EXPECT_TRUE(second.parameters.empty());
}

TEST(EventScriptTest, QuotedBytesAreWhatTheReaderReadsBack) {
  // These 18 bytes cover the quote, the backslash, CR, LF, tab, NUL, a control byte, DEL and high
  // bytes. Printable ASCII such as the space and ~ must come out unescaped.
  const std::string bytes("say \"hi\"\\\r\n\t\0\x01\x7f\x80\xff~", 18);
  const std::string shown = quotedBytes(bytes);
  // Hex escapes are written in lower case, two digits each, even for 0x01.
  EXPECT_EQ(shown, "\"say \\\"hi\\\"\\\\\\r\\n\\t\\0\\x01\\x7f\\x80\\xff~\"");
  // Reading the quoted form back as an event's text must give the original bytes, NUL included, so
  // quotedBytes and the reader are inverses.
  const EventScript script = parseEventScript("event 1 " + shown, "s.events");
  EXPECT_EQ(stepAs<EventStep>(script.steps[0]).eventLine().text, bytes);
}

TEST(EventScriptTest, CommentRawTextIsKeptByteForByteAfterOneBlank) {
  // Exactly one blank after "comment" is dropped; trailing blanks and any second leading blank
  // stay in the raw text.
  const EventScript script = parseEventScript(
      "comment quillmark_append_string: Hello, world  \n"
      "comment  quillmark_stop_record\n"
      "comment\n",
      "s.events");
  const auto& append = stepAs<CommentStep>(script.steps[0]).parsed();
  EXPECT_EQ(append.rawText, "quillmark_append_string: Hello, world  ");
  // The argument sits where the plug-in reads it: 25 bytes into the raw text.
  EXPECT_EQ(append.rawText.substr(25), "Hello, world  ");
  // The command name is the raw text before the colon.
  EXPECT_EQ(append.commandName, "quillmark_append_string");
  // The second blank is not dropped, so the command name keeps a leading space.
  EXPECT_EQ(stepAs<CommentStep>(script.steps[1]).parsed().commandName, " quillmark_stop_record");
  // A bare "comment" gives empty raw text.
  EXPECT_EQ(stepAs<CommentStep>(script.steps[2]).parsed().rawText, "");
}

// One row of the table below: the raw text, and the command name, parameter count and numbers that
// parsing it must give.
struct CommentCase {
  const char* rawText;
  const char* commandName;
  std::int32_t parameterCount;
  std::vector<double> numbers;
};

TEST(EventScriptTest, TheHostsParseOfCommentLines) {
  const double inf = std::numeric_limits<double>::infinity();
  // A text without a colon is all command name, with no parameters, and a colon followed only by
  // blanks gives none either. After the colon each comma starts a field, so "1,,2" counts 3, with
  // the empty one worth 0. A field that is not a number, like "Hi" or "5x", is worth 0 rather than
  // an error. The name keeps its case and any blank before the colon. Only the first colon splits,
  // so "b: 2" is one parameter worth 0.
  const CommentCase cases[] = {
      {"quillmark_overwrite_next", "quillmark_overwrite_next", 0, {}},
      {"quillmark_set_index:", "quillmark_set_index", 0, {}},
      {"quillmark_set_index:   ", "quillmark_set_index", 0, {}},
      {"quillmark_add_param: 3, 100.9", "quillmark_add_param", 2, {3.0, 100.9}},
      {"quillmark_add_param: +7", "quillmark_add_param", 1, {7.0}},
      // One plus sign is the host's; a sign after it makes no number.
      {"quillmark_add_param: +-7", "quillmark_add_param", 1, {0.0}},
      {"quillmark_add_param: ++7", "quillmark_add_param", 1, {0.0}},
      {"quillmark_add_param: +", "quillmark_add_param", 1, {0.0}},
      {"quillmark_add_param: 1,,2", "quillmark_add_param", 3, {1.0, 0.0, 2.0}},
      {"quillmark_append_number: -7.9", "quillmark_append_number", 1, {-7.9}},
      {"quillmark_append_number: inf", "quillmark_append_number", 1, {inf}},
      {"quillmark_append_string: Hi, 5x", "quillmark_append_string", 2, {0.0, 0.0}},
      {"Quillmark_add_param : 1", "Quillmark_add_param ", 1, {1.0}},
      {"a: b: 2", "a", 1, {0.0}},
  };
  for (const CommentCase& c : cases) {
    SCOPED_TRACE(c.rawText);
    // The host's parse is called directly here, not through the script reader.
    const ParsedComment step = simulation::parseComment(c.rawText);
    EXPECT_EQ(step.rawText, c.rawText);
    EXPECT_EQ(step.commandName, c.commandName);
    EXPECT_EQ(step.parameterCount, c.parameterCount);
    // The numbers are compared exactly, with ==.
    EXPECT_EQ(step.numbers, c.numbers);
  }
  // NaN never equals itself, so the "nan" case cannot sit in the table and is checked with
  // std::isnan. at(0) throws rather than reading past an empty vector.
  EXPECT_TRUE(std::isnan(simulation::parseComment("quillmark_append_number: nan").numbers.at(0)));
}

TEST(EventScriptTest, ANameOf199BytesFitsTheHostsFieldAndOf200DoesNot) {
  // A 199-byte name is taken whole. Adding "n: 1" makes the name before the colon 200 bytes, which
  // is refused; the raw text after the colon does not count toward the limit.
  const std::string fits(199, 'n');
  EXPECT_EQ(stepAs<CommentStep>(parseEventScript("comment " + fits, "s").steps[0])
                .parsed()
                .commandName.size(),
            199u);
  EXPECT_THROW(parseEventScript("comment " + fits + "n: 1", "s"), ScriptError);
}

struct BadLine {
  std::string text;
  const char* message;  // what() in full, the script being "bad.events"
};

TEST(EventScriptTest, ABadLineIsNamedWithFileAndLine) {
  // Every message starts with file:line. For event lines it names the failing part: the code, the
  // quoted string, an escape, or numeric parameter N counted from 1. Step names are matched whole
  // and with case, so "Title" and "titles" fail. A byte order mark past the start of the file is
  // reported with its code point name. Bytes outside ASCII in quoted input appear as \xHH. Texts
  // with several lines report the line of their later clash.
  const BadLine cases[] = {
      {"dance",
       "bad.events:2: unknown step \"dance\"; a step is title, comment, event, expect, exit or "
       "folder"},
      {"Title",
       "bad.events:2: unknown step \"Title\"; a step is title, comment, event, expect, exit or "
       "folder"},
      {"title now", "bad.events:2: title: takes nothing after it"},
      {"exit 0", "bad.events:2: exit: takes nothing after it"},
      {"folder", "bad.events:2: folder: must be followed by 'present' or 'missing'"},
      {"folder gone", "bad.events:2: folder: must be followed by 'present' or 'missing'"},
      {"folder present now", "bad.events:2: folder: must be followed by 'present' or 'missing'"},
      {"event", "bad.events:2: event: the code is missing"},
      {"event x \"\"",
       "bad.events:2: event: the code 'x' is not a whole number from -2147483648 to 2147483647"},
      {"event 2147483648 \"\"",
       "bad.events:2: event: the code '2147483648' is not a whole number "
       "from -2147483648 to 2147483647"},
      {"event 1",
       "bad.events:2: event: the string parameter, in double quotes, must follow the code"},
      {"event 1 Hi",
       "bad.events:2: event: the string parameter, in double quotes, must follow the code"},
      {"event 1 \"Hi", "bad.events:2: event: the string parameter has no closing double quote"},
      {"event 1 \"Hi\\\"",
       "bad.events:2: event: the string parameter has no closing double quote: its \\\" is an "
       "escaped double quote"},
      {"event 1 \"Hi\"5",
       "bad.events:2: event: a blank must follow the string parameter's closing double quote"},
      {"event 1 \"\\q\"",
       "bad.events:2: event: unknown escape \\q (known: "
       "\\\" \\\\ \\n \\r \\t \\0 \\xHH)"},
      {"event 1 \"\\x4\"", "bad.events:2: event: \\x must be followed by two hexadecimal digits"},
      {"event 1 \"\\xg0\"", "bad.events:2: event: \\x must be followed by two hexadecimal digits"},
      {"event 1 \"\" 1 2.5",
       "bad.events:2: event: numeric parameter 2 '2.5' is not a whole number "
       "from -2147483648 to 2147483647"},
      {"event 1 \"\" -2147483649",
       "bad.events:2: event: numeric parameter 1 '-2147483649' is not "
       "a whole number from -2147483648 to 2147483647"},
      {std::string("comment a\0b", 11), "bad.events:2: comment: the raw text holds a NUL byte"},
      {"\xef\xbb\xbftitle",
       "bad.events:2: unknown step \"\\xef\\xbb\\xbftitle\": it holds \"\\xef\\xbb\\xbf\" "
       "(U+FEFF zero-width no-break space) where ASCII is needed; type 'title'"},
      {"titles",
       "bad.events:2: unknown step \"titles\"; a step is title, comment, event, expect, "
       "exit or folder"},
      {"event 1 \"\" \x80",
       "bad.events:2: event: numeric parameter 1 '\\x80' is not a whole number "
       "from -2147483648 to 2147483647"},
      {"expect 1 \"\"",
       "bad.events:2: expect: an expected line must come right after its event step or another "
       "expected line (or write 'expect record' or 'expect no record')"},
      {"expect record now",
       "bad.events:2: expect: an expected line must come right after its event step or another "
       "expected line (or write 'expect record' or 'expect no record')"},
      {"expect record\nexpect no record",
       "bad.events:3: expect: line 2 already says what the record file holds; a script has one "
       "'expect record' or 'expect no record'"},
      {"expect record\n| a line\nexpect record\n| a line",
       "bad.events:4: expect: line 2 already says what the record file holds; a script has one "
       "'expect record' or 'expect no record'"},
      {"| a record line",
       "bad.events:2: a line starting with | belongs right after 'expect record' or another "
       "such line"},
      {"comment " + std::string(200, 'n'),
       "bad.events:2: comment: the command name is 200 bytes long; the host's field holds at most "
       "199"},
      // A CR that no LF follows: editors may show a line break there, the game
      // a byte of the line.
      {"comment quillmark_append_string: Hi\rcomment quillmark_overwrite_next",
       "bad.events:2: a carriage return (CR) stands alone after 'comment "
       "quillmark_append_string: Hi', where editors may show a line break: delete it (and press "
       "Enter there if a new line was meant), or write \\r in a string for the byte CR"},
      {"# a remark\rexit",
       "bad.events:2: a carriage return (CR) stands alone after '# a remark', where editors may "
       "show a line break: delete it (and press Enter there if a new line was meant), or write "
       "\\r in a string for the byte CR"},
      {"title\r\r",
       "bad.events:2: a carriage return (CR) stands alone after 'title', where editors may show a "
       "line break: delete it (and press Enter there if a new line was meant), or write \\r in a "
       "string for the byte CR"},
  };
  for (const BadLine& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      parseEventScript("title\n" + c.text + "\nexit\n", "bad.events");
      // Reaching this point means the parse accepted the bad text.
      ADD_FAILURE() << "no error";
    } catch (const ScriptError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(EventScriptTest, EveryBadLineIsNamedUpToTheLimit) {
  std::string text = "title\nbad one\nevent 1 \"\"\n";
  for (std::size_t i = 0; i < kMaxReportedErrors + 2; ++i) text += "exit now\n";
  try {
    parseEventScript(text, "bad.events");
    ADD_FAILURE() << "no error";
  } catch (const ScriptError& e) {
    std::string expected =
        "bad.events:2: unknown step \"bad\"; a step is title, comment, event, expect, exit or "
        "folder\n";
    for (std::size_t line = 4; line < 4 + kMaxReportedErrors - 1; ++line) {
      expected += "bad.events:" + std::to_string(line) + ": exit: takes nothing after it\n";
    }
    // The rest is (kMaxReportedErrors + 3) - kMaxReportedErrors = 3. This summary has no line
    // number and no trailing newline.
    expected += "bad.events: 3 more bad line(s) not shown";
    EXPECT_EQ(e.what(), expected);
  }
}

TEST(EventScriptTest, AByteOrderMarkAtTheStartIsSkipped) {
  const EventScript script = parseEventScript("\xef\xbb\xbftitle\nexit\n", "s.events");
  ASSERT_EQ(script.steps.size(), 2u);
  EXPECT_TRUE(isStep<TitleScreenStep>(script.steps[0]));
}

TEST(EventScriptTest, ExpectStepsReadTheLineAndTheRecordFile) {
  // Notes may sit between an event and its expected lines. The | lines are folded into the record
  // step, so nine lines give four steps.
  const EventScript script = parseEventScript(
      "event 101 \"\" 0\n"
      "# a note between\n"
      "expect 101 \"a\\tb\" 7 -1\n"
      "expect 102 \"\"\n"
      "expect record\n"
      "| EventCommand type: 101\n"
      "  |\n"
      "| \"quoted\" \\x80\\\\\n",
      "s.events");
  ASSERT_EQ(script.steps.size(), 4u);
  // steps[1] is the first expected line of the event in steps[0].
  const auto& line = stepAs<ExpectLineStep>(script.steps[1]).expected();
  EXPECT_EQ(line.code, 101);
  EXPECT_EQ(line.text, "a\tb");
  EXPECT_EQ(line.parameters, (std::vector<std::int32_t>{7, -1}));
  // A second expected line after the same event.
  EXPECT_EQ(stepAs<ExpectLineStep>(script.steps[2]).expected().code, 102);
  // Each | line gives what follows "| ", with escapes decoded, quotes kept literally and CRLF
  // appended. A bare "|", even indented, gives an empty line.
  EXPECT_EQ(stepAs<ExpectRecordStep>(script.steps[3]).recordExpected(),
            "EventCommand type: 101\r\n\r\n\"quoted\" \x80\\\r\n");
  // The run finds it there, to check it once the plug-in is unloaded.
  EXPECT_EQ(script.recordExpected, &stepAs<ExpectRecordStep>(script.steps[3]));

  // "expect no record" gives an empty optional, which differs from "expect record" with no |
  // lines, whose expected record is empty.
  EXPECT_FALSE(stepAs<ExpectRecordStep>(parseEventScript("expect no record", "s").steps[0])
                   .recordExpected()
                   .has_value());
  EXPECT_EQ(
      stepAs<ExpectRecordStep>(parseEventScript("expect record", "s").steps[0]).recordExpected(),
      "");
}

TEST(EventScriptTest, AMissingScriptFileIsNamed) {
  try {
    // A path that does not exist raises a ScriptError naming it, rather than giving an empty
    // script.
    readEventScript("no-such-script.events");
    ADD_FAILURE() << "no error";
  } catch (const ScriptError& e) {
    EXPECT_STREQ(e.what(), "no-such-script.events: no such file");
  }
}

TEST(EventScriptTest, NumbersAreShownExactlyAndShort) {
  // A number prints as the shortest decimal that reads back to the same double: 100.9 stays 100.9,
  // a whole -7.0 loses its fraction, and infinity prints as "inf".
  EXPECT_EQ(numberText(100.9), "100.9");
  EXPECT_EQ(numberText(-7.0), "-7");
  EXPECT_EQ(numberText(2147483648.0), "2147483648");
  EXPECT_EQ(numberText(std::numeric_limits<double>::infinity()), "inf");
  // Plain digits while they are short, never an exponent that hides them.
  EXPECT_EQ(numberText(100000.0), "100000");
  EXPECT_EQ(numberText(0.1), "0.1");
  EXPECT_EQ(numberText(1e-7), "0.0000001");
  EXPECT_EQ(numberText(1e20), "100000000000000000000");
  // Exponent form starts between 1e20 and 1e21. The smallest subnormal, 5e-324, uses it too, since
  // it would need over 300 plain digits.
  EXPECT_EQ(numberText(1e21), "1e+21");
  EXPECT_EQ(numberText(5e-324), "5e-324");
}

}  // namespace
}  // namespace quillmark::harness
