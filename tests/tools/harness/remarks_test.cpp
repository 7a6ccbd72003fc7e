// The judgement layer: which remarks a script gives, and at which step, for
// each remark of the table at its edges: given, not given for the near
// variant that is fine, once where a second occurrence must stay quiet. The
// script runs through the runner with the rules known and a plug-in that does
// nothing, since every remark here is the harness's own judgement.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/record_path.h"
#include "simulation/temp_directory.h"
#include "tests/support/null_sink.h"
#include "tools/harness/platform/platform.h"
#include "tools/harness/run/runner.h"
#include "tools/harness/steps/script.h"

namespace quillmark::harness {
namespace {

// Every remark a run gave, "LINE:id" at a step and "end:id" at the end, in order.
class RemarkIds : public tests::NullSink {
 public:
  // Each step's remarks are filed under the step's script line, so the script's first line reads
  // as 1.
  void stepEnds(const StepResult& result) override {
    add(std::to_string(result.line), result.remarks);
  }
  // Remarks given when the script ends are filed under end.
  void scriptEnds(const std::vector<Remark>& remarks) override { add("end", remarks); }

  std::string ids;

 private:
  // Entries are joined by single blanks, with none before the first. Two remarks read as
  // "3:overwrite-passed-over 4:overwrite-already-armed", and a run with no remarks gives "".
  void add(const std::string& where, const std::vector<Remark>& remarks) {
    for (const Remark& remark : remarks) {
      ids += (ids.empty() ? "" : " ") + where + ":" + std::string(remark.id);
    }
  }
};

// Every callback does nothing beyond returning a fixed value, so any remark a run gives comes from
// the harness.
simulation::PluginExports doingNothing() {
  // Static, so the address held in linkVersion stays valid after this returns.
  static std::int32_t version = kHostLinkVersion;
  simulation::PluginExports exports;
  exports.linkVersion = &version;
  exports.onInitTitleScreen = [] {};
  exports.onComment = [](const char*, const CommentData*) { return false; };
  exports.onEventCommand = [](ScriptLine*) { return true; };
  exports.onExit = [] {};
  return exports;
}

// The remarks of a run of the script, in the host's folder with the record
// folder made, as the command makes it; its text given to the plug-in in the
// code page (0: as it is).
std::string remarksOf(const std::string& text, unsigned codePage = 0) {
  // Declared first, so it is destroyed last, after everything the run made.
  const simulation::TempDirectory folder;
  // The record folder exists before the run starts. That is why only cases with 'folder missing'
  // give record-folder-missing.
  std::filesystem::create_directory(kRecordFolder);
  // Held until the function returns, so the page outlives both the parse and the run. A codePage
  // of 0 gives no page.
  const std::unique_ptr<const CodePage> page =
      codePage == 0 ? nullptr : std::make_unique<const CodePage>(codePage);
  const EventScript script = parseEventScript(text, "s.events", page.get());
  RemarkIds sink;
  RunHooks hooks;
  // Each call makes or removes the record folder itself. remove_all also removes whatever is
  // inside it.
  hooks.setRecordFolder = [](bool present) -> std::optional<std::string> {
    if (present) {
      std::filesystem::create_directory(kRecordFolder);
    } else {
      std::filesystem::remove_all(kRecordFolder);
    }
    return std::nullopt;
  };
  // The run fills the tally, and nothing here checks it.
  Tally tally;
  // The sink receives each step's remarks and the end's remarks, and sink.ids collects them.
  runEventScript(script, doingNothing(), true, sink, hooks, tally);
  return sink.ids;
}

// One case: what names it in messages, script is the whole script text, and ids is the expected
// string.
struct RemarkCase {
  const char* what;
  const char* script;
  const char* ids;        // "LINE:id ..." in order; "" for none
  unsigned codePage = 0;  // the game's, the script being UTF-8; 0: none
};

// gtest finds this through the parameter's type and prints a case by its what rather than its
// bytes.
void PrintTo(const RemarkCase& c, std::ostream* out) {
  *out << c.what;
}

const RemarkCase kCommandWordCases[] = {
    {"a command", "comment quillmark_stop_record", ""},
    {"an ordinary comment", "comment Hello there", ""},
    {"another case", "comment Quillmark_Stop_Record", "1:command-word-case"},
    {"a blank before the word", "comment  quillmark_stop_record", "1:command-word-blanks"},
    {"a blank before the colon", "comment quillmark_set_index : 3", "1:command-word-blanks"},
    {"hyphens", "comment quillmark-stop-record", "1:command-word-separators"},
    {"dots", "comment quillmark.start.record", "1:command-word-separators"},
    {"blanks between the words", "comment quillmark stop record", "1:command-word-separators"},
    {"a full-width letter", "comment \xef\xbd\x91uillmark_stop_record",
     "1:command-word-look-alikes"},
    {"a full-width colon", "comment quillmark_set_index\xef\xbc\x9a 3",
     "1:command-word-look-alikes"},
    {"a thin space for the underscore", "comment quillmark_stop\xe2\x80\x89record",
     "1:command-word-look-alikes"},
    {"a zero-width space in it", "comment quillmark_stop_\xe2\x80\x8brecord",
     "1:command-word-look-alikes"},
    {"a remark after the word", "comment quillmark_overwrite_next # arm it",
     "1:command-word-remark"},
    {"a letter missing", "comment quillmark_apend_string: Hi", "1:command-word-near-miss"},
    {"a longer form", "comment quillmark_start_recording", "1:command-word-near-miss"},
    {"two letters off", "comment quillmark_stop_recxrx", "1:command-word-unknown"},
    {"no command near", "comment quillmark_frobnicate", "1:command-word-unknown"},
    {"said at each comment", "comment Quillmark_Stop_Record\ncomment Quillmark_Stop_Record",
     "1:command-word-case 2:command-word-case"},
    {"a semicolon for the colon", "comment quillmark_append_string;  text",
     "1:command-word-semicolon"},
    {"a semicolon for the colon before a long text",
     "comment quillmark_append_string; a text longer than any command's name",
     "1:command-word-semicolon"},
    {"a semicolon after a blank", "comment quillmark_set_index ; 3", "1:command-word-semicolon"},
    {"a full-width semicolon", "comment quillmark_set_index\xef\xbc\x9b 3",
     "1:command-word-look-alikes"},
    {"a semicolon in an ordinary comment", "comment Note; quillmark_stop_record comes later", ""},
    {"a semicolon after no command", "comment quillmark_stop; it", "1:command-word-unknown"},
};

// The full 32-bit range is accepted: 2147483647 and -2147483648 give nothing, and one past either
// is out of range. A plus sign, 2.0 and 1e3 pass as whole numbers. A comma with three digits after
// it reads as a thousands separator, as in 1,000, but not after a blank (1, 000), before one digit
// (3,7) or before four (1,0000). 1000,000 is taken as two parameters, one more than set_index
// reads. Hexadecimal is named even in range, named out of range past the 32-bit bounds, and is no
// number at all past 64 bits.
const RemarkCase kParameterCases[] = {
    {"as many as it reads", "comment quillmark_set_index: 3", ""},
    {"one missing", "comment quillmark_set_index", "1:parameters-missing"},
    {"one too many", "comment quillmark_set_index: 3, 4", "1:parameters-ignored"},
    {"one for a command that takes none", "comment quillmark_stop_record: 7",
     "1:parameters-not-taken"},
    {"an empty one", "comment quillmark_set_index: ", "1:parameters-missing"},
    {"an empty one before another", "comment quillmark_add_param: , 7",
     "1:parameter-empty end:values-never-armed"},
    {"a word", "comment quillmark_set_index: two", "1:parameter-not-a-number"},
    {"two numbers without a comma", "comment quillmark_set_index: 1 250",
     "1:parameter-not-a-number"},
    {"a plus sign", "comment quillmark_set_index: +7", ""},
    {"a plus sign and a minus sign", "comment quillmark_set_index: +-7",
     "1:parameter-not-a-number"},
    {"a full-width digit", "comment quillmark_set_index: \xef\xbc\x93", "1:parameter-look-alikes"},
    {"a remark after it", "comment quillmark_set_index: 3 # the third", "1:parameter-remark"},
    {"a remark after a word", "comment quillmark_set_index: three # the third",
     "1:parameter-not-a-number"},
    {"not finite", "comment quillmark_set_index: inf", "1:number-not-finite"},
    {"the greatest 32-bit number", "comment quillmark_set_index: 2147483647", ""},
    {"one above it", "comment quillmark_set_index: 2147483648", "1:number-out-of-range"},
    {"the least 32-bit number", "comment quillmark_set_index: -2147483648", ""},
    {"one below it", "comment quillmark_set_index: -2147483649", "1:number-out-of-range"},
    {"not whole", "comment quillmark_set_index: 2.5", "1:number-not-whole"},
    {"whole with a point", "comment quillmark_set_index: 2.0", ""},
    {"whole in the exponent form", "comment quillmark_set_index: 1e3", ""},
    {"a thousands separator", "comment quillmark_add_param: 1,000",
     "1:number-thousands-separator end:values-never-armed"},
    {"thousands separators in a greater number", "comment quillmark_append_number: -12,345,678",
     "1:number-thousands-separator end:text-never-armed"},
    {"a thousands separator after another parameter", "comment quillmark_add_param: 2, 1,500",
     "1:number-thousands-separator end:values-never-armed"},
    {"index and value with a blank between", "comment quillmark_add_param: 1, 000",
     "end:values-never-armed"},
    {"index and value of one digit each", "comment quillmark_add_param: 3,7",
     "end:values-never-armed"},
    {"four digits after the comma", "comment quillmark_add_param: 1,0000",
     "end:values-never-armed"},
    {"four digits before the comma", "comment quillmark_set_index: 1000,000",
     "1:parameters-ignored"},
    {"a hexadecimal number", "comment quillmark_set_index: 0x10", "1:parameter-hexadecimal"},
    {"a negative hexadecimal number", "comment quillmark_set_index: -0XfF",
     "1:parameter-hexadecimal"},
    {"a hexadecimal prefix alone", "comment quillmark_set_index: 0x", "1:parameter-not-a-number"},
    // Its value beyond the 32-bit range is no decimal to type.
    {"the largest hexadecimal number in range", "comment quillmark_set_index: 0x7FFFFFFF",
     "1:parameter-hexadecimal"},
    {"the least hexadecimal number in range", "comment quillmark_set_index: -0x80000000",
     "1:parameter-hexadecimal"},
    {"a hexadecimal number of 32 bits out of range", "comment quillmark_set_index: 0xFFFFFFFF",
     "1:parameter-hexadecimal-out-of-range"},
    {"a negative hexadecimal number out of range", "comment quillmark_set_index: -0x80000001",
     "1:parameter-hexadecimal-out-of-range"},
    {"a hexadecimal number beyond 64 bits", "comment quillmark_set_index: 0x1FFFFFFFFFFFFFFFF",
     "1:parameter-not-a-number"},
    {"an ideographic comma between parameters",
     "comment quillmark_add_param: 3\xe3\x80\x81"
     "7",
     "1:parameter-look-alikes end:values-never-armed"},
    {"a full-width comma between parameters",
     "comment quillmark_add_param: 3\xef\xbc\x8c"
     "7",
     "1:parameter-look-alikes end:values-never-armed"},
    {"an ideographic space after the colon",
     "comment quillmark_set_index:\xe3\x80\x80"
     "4",
     "1:parameter-look-alikes"},
    {"the second of two not whole",
     "comment quillmark_add_param: 1, 2.5\ncomment quillmark_overwrite_next\nevent 101 \"\" 0",
     "1:number-not-whole"},
};

// A colon followed by a blank, or by a tab, before the text gives no separator remark. A colon
// alone gives append-text-separator, and no text at all gives append-text-too-short. An
// ideographic space after the colon counts as a wide blank with or without page 932. A no-break
// space counts as one without a page, but with page 1252 nothing is said of it. Every case here
// collects text that is never armed, hence the end remark.
const RemarkCase kAppendTextCases[] = {
    {"text after \": \"", "comment quillmark_append_string: Hi", "end:text-never-armed"},
    {"no text", "comment quillmark_append_string", "1:append-text-too-short end:text-never-armed"},
    {"text after \":\" alone", "comment quillmark_append_string:Hi",
     "1:append-text-separator end:text-never-armed"},
    {"text after a tab", "comment quillmark_append_string:\tHi", "end:text-never-armed"},
    {"text after \":\" alone, in the code page", "comment quillmark_append_string:\xe3\x83\x86",
     "1:append-text-separator end:text-never-armed", 932},
    {"text after an ideographic space", "comment quillmark_append_string:\xe3\x80\x80Hi",
     "1:append-text-wide-blank end:text-never-armed"},
    {"text after an ideographic space, in the code page",
     "comment quillmark_append_string:\xe3\x80\x80Hi",
     "1:append-text-wide-blank end:text-never-armed", 932},
    {"text after a no-break space", "comment quillmark_append_string:\xc2\xa0Hi",
     "1:append-text-wide-blank end:text-never-armed"},
    {"text after a no-break space of one byte in the code page",
     "comment quillmark_append_string:\xc2\xa0Hi", "end:text-never-armed", 1252},
};

const RemarkCase kExpectCases[] = {
    {"the same code and count", "event 101 \"\" 0\nexpect 101 \"x\" 0", ""},
    {"another code", "event 101 \"\" 0\nexpect 102 \"\" 0", "2:expect-code-never-met"},
    {"another count", "event 101 \"\" 0\nexpect 101 \"\" 0 0", "2:expect-count-never-met"},
    {"the second expectation of the line", "event 101 \"\" 0\nexpect 101 \"\" 0\nexpect 102 \"\" 0",
     "3:expect-code-never-met"},
};

const RemarkCase kStateCases[] = {
    {"armed, a passed-over line, then one that takes it",
     "comment quillmark_append_string: Hi\ncomment quillmark_overwrite_next\nevent 0 \"\"\n"
     "event 101 \"\" 0",
     "3:overwrite-passed-over"},
    {"not armed, a passed-over code", "event 0 \"\"", ""},
    {"armed with nothing", "comment quillmark_overwrite_next\nevent 101 \"\" 0\nevent 101 \"\" 0",
     "2:overwrite-spent-empty"},
    {"a value for the line's last parameter",
     "comment quillmark_add_param: 2, 1\ncomment quillmark_overwrite_next\nevent 101 \"\" 0 0", ""},
    {"a value one past it",
     "comment quillmark_add_param: 3, 1\ncomment quillmark_overwrite_next\nevent 101 \"\" 0 0",
     "3:value-dropped"},
    {"a value for parameter 0",
     "comment quillmark_add_param: 0, 1\ncomment quillmark_overwrite_next\nevent 101 \"\" 0 0",
     "3:value-dropped"},
    {"two values for one parameter",
     "comment quillmark_add_param: 1, 7\ncomment quillmark_add_param: 1, 9\n"
     "comment quillmark_overwrite_next\nevent 101 \"\" 0",
     "4:parameter-written-twice"},
    {"two values for two parameters",
     "comment quillmark_add_param: 1, 7\ncomment quillmark_add_param: 2, 9\n"
     "comment quillmark_overwrite_next\nevent 101 \"\" 0 0",
     ""},
    {"the title screen with nothing pending", "title", ""},
    {"the title screen drops what is armed", "comment quillmark_overwrite_next\ntitle",
     "2:title-screen-drops"},
    {"recording started again after the title screen",
     "comment quillmark_start_record\nevent 1 \"\" 0\ntitle\ncomment quillmark_start_record\n"
     "event 2 \"\" 0\nexit",
     ""},
    {"recording not started again, said at the first line only",
     "comment quillmark_start_record\nevent 1 \"\" 0\ntitle\nevent 2 \"\" 0\nevent 3 \"\" 0\nexit",
     "4:title-screen-stopped-recording"},
    {"recording stopped after the title screen",
     "comment quillmark_start_record\nevent 1 \"\" 0\ntitle\ncomment quillmark_stop_record\n"
     "event 2 \"\" 0\nexit",
     ""},
    {"recording stopped before the title screen",
     "comment quillmark_start_record\nevent 1 \"\" 0\ncomment quillmark_stop_record\ntitle\n"
     "event 2 \"\" 0\nexit",
     ""},
    {"no line after the title screen", "comment quillmark_start_record\ntitle\nexit", ""},
    {"a second title screen with recording off",
     "comment quillmark_start_record\ntitle\n"
     "comment quillmark_start_record\ntitle\ncomment quillmark_start_record\nevent 1 \"\" 0\nexit",
     ""},
    {"armed a second time with text collected between",
     "comment quillmark_append_string: A\ncomment quillmark_overwrite_next\n"
     "comment quillmark_append_string: B\ncomment quillmark_overwrite_next\nevent 101 \"\" 0",
     "4:overwrite-already-armed"},
    {"armed again after a passed-over line",
     "comment quillmark_add_param: 1, 2\ncomment quillmark_overwrite_next\nevent 0 \"\"\n"
     "comment quillmark_overwrite_next\nevent 101 \"\" 0",
     "3:overwrite-passed-over 4:overwrite-already-armed"},
    {"armed again once a line took the overwrite",
     "comment quillmark_append_string: A\ncomment quillmark_overwrite_next\nevent 101 \"\" 0\n"
     "comment quillmark_append_string: B\ncomment quillmark_overwrite_next\nevent 101 \"\" 0",
     ""},
    {"recording switched on after exit", "exit\ncomment quillmark_start_record\nevent 1 \"\" 0",
     "2:recording-after-exit"},
    {"recording through exit, said at the first line only",
     "comment quillmark_start_record\nevent 1 \"\" 0\nexit\nevent 2 \"\" 0\nevent 3 \"\" 0",
     "4:line-after-exit-not-recorded"},
    // After exit no line is recorded whatever the script says: a title screen
    // that stopped recording is no reason, and its advice to start it again
    // would be wrong.
    {"a title screen before exit, a line after it",
     "comment quillmark_start_record\nevent 1 \"\" 0\ntitle\nexit\nevent 2 \"\" 0", ""},
    {"a title screen after exit, a line after it",
     "comment quillmark_start_record\nevent 1 \"\" 0\nexit\ntitle\nevent 2 \"\" 0", ""},
    {"a title screen after exit and a line not recorded before it",
     "comment quillmark_start_record\nevent 1 \"\" 0\nexit\nevent 2 \"\" 0\ntitle\nevent 3 \"\" 0",
     "4:line-after-exit-not-recorded"},
    {"the folder missing, said at the first line only",
     "folder missing\ncomment quillmark_start_record\nevent 1 \"\" 0\nevent 2 \"\" 0\nexit",
     "3:record-folder-missing"},
    {"the folder missing again once it was seen",
     "folder missing\ncomment quillmark_start_record\nevent 1 \"\" 0\nfolder present\n"
     "comment quillmark_stop_record\ncomment quillmark_start_record\nevent 2 \"\" 0\n"
     "folder missing\ncomment quillmark_stop_record\ncomment quillmark_start_record\n"
     "event 3 \"\" 0\nexit",
     "3:record-folder-missing"},
    {"the folder present", "comment quillmark_start_record\nevent 1 \"\" 0\nexit", ""},
};

// End remarks come in one order: the overwrite left armed, then text left pending, then values
// left pending. Text or values collected without an overwrite are never armed. Recording left on
// is named only when no exit came.
const RemarkCase kEndCases[] = {
    {"all armed and taken",
     "comment quillmark_append_string: Hi\ncomment quillmark_overwrite_next\nevent 101 \"\" 0", ""},
    {"armed with text and values left",
     "comment quillmark_append_string: Hi\ncomment quillmark_add_param: 1, 2\n"
     "comment quillmark_overwrite_next",
     "end:overwrite-left-armed end:text-left-pending end:values-left-pending"},
    {"armed with nothing left", "comment quillmark_overwrite_next", "end:overwrite-left-armed"},
    {"text never armed", "comment quillmark_append_string: Hi", "end:text-never-armed"},
    {"values never armed", "comment quillmark_add_param: 7", "end:values-never-armed"},
    {"recording left on", "comment quillmark_start_record", "end:recording-left-on"},
    {"recording stopped", "comment quillmark_start_record\ncomment quillmark_stop_record", ""},
    {"recording left on through exit", "comment quillmark_start_record\nexit", ""},
};

// Parameterised over RemarkCase. Each array below is instantiated under its own prefix.
class RemarksTest : public testing::TestWithParam<RemarkCase> {};

TEST_P(RemarksTest, AreGivenAtTheirStepsAndNowhereElse) {
  // The case's what goes with a failure, beside the printed parameter.
  EXPECT_EQ(remarksOf(GetParam().script, GetParam().codePage), GetParam().ids) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(CommandWords, RemarksTest, testing::ValuesIn(kCommandWordCases));
INSTANTIATE_TEST_SUITE_P(Parameters, RemarksTest, testing::ValuesIn(kParameterCases));
INSTANTIATE_TEST_SUITE_P(AppendText, RemarksTest, testing::ValuesIn(kAppendTextCases));
INSTANTIATE_TEST_SUITE_P(Expectations, RemarksTest, testing::ValuesIn(kExpectCases));
INSTANTIATE_TEST_SUITE_P(State, RemarksTest, testing::ValuesIn(kStateCases));
INSTANTIATE_TEST_SUITE_P(AtTheEnd, RemarksTest, testing::ValuesIn(kEndCases));

}  // namespace
}  // namespace quillmark::harness
