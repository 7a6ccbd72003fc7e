// Reading event scripts and the host's parse of comment lines.
#include "tools/harness/event_script.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <system_error>

#include "host/records.h"
#include "simulation/utf8_path.h"
#include "tools/harness/file_names.h"
#include "tools/harness/line_reader.h"
#include "tools/harness/script_text.h"

namespace quillmark::harness {
namespace {

// Reads the code, then the quoted string, then signed 32-bit numbers until the line ends; a bad
// number is named by its 1-based place, so the third one fails as "numeric parameter 3".
EventStep readLine(LineReader& line) {
  EventStep step;
  step.code = line.int32("the code");
  step.stringParameter = line.quotedString();
  while (!line.atEnd()) {
    step.parameters.push_back(
        line.int32("numeric parameter " + std::to_string(step.parameters.size() + 1)));
  }
  return step;
}

// Each kind of step reads the rest of its line; previous is the step before
// it in the script, if any.
using StepReader = StepAction (*)(LineReader& line, const StepAction* previous);

// expectEnd refuses any word after the keyword, so "title now" is a bad line rather than a title
// step.
StepAction readTitle(LineReader& line, const StepAction*) {
  line.expectEnd();
  return TitleScreenStep{};
}

StepAction readExit(LineReader& line, const StepAction*) {
  line.expectEnd();
  return ExitStep{};
}

// The raw text keeps the author's blanks except the single one after the keyword: "comment  Move"
// yields " Move".
StepAction readComment(LineReader& line, const StepAction*) {
  // The raw text is everything after the keyword and one blank, byte for byte.
  const std::string raw = line.gameText(line.rest().empty() ? line.rest() : line.rest().substr(1));
  if (raw.find('\0') != std::string_view::npos) line.fail("the raw text holds a NUL byte");
  CommentStep step = parseComment(raw);
  // The command name needs a byte to spare in the host's field, so a name exactly kCommandNameSize
  // bytes long is refused, and one byte shorter passes.
  if (step.commandName.size() >= CommentData::kCommandNameSize) {
    line.fail("the command name is " + std::to_string(step.commandName.size()) +
              " bytes long; the host's field holds at most " +
              std::to_string(CommentData::kCommandNameSize - 1));
  }
  return step;
}

StepAction readEvent(LineReader& line, const StepAction*) {
  return readLine(line);
}

// "expect record" makes bytes an empty but present string, which later | lines append to; "expect
// no record" leaves bytes absent, so | lines after it fall through to parseStep and are refused.
StepAction readExpect(LineReader& line, const StepAction* previous) {
  if (line.restIs({"record"})) return ExpectRecordStep{std::string()};
  if (line.restIs({"no", "record"})) return ExpectRecordStep{};
  // Several expected lines may follow one event step; each checks that line.
  if (previous == nullptr || !(std::holds_alternative<EventStep>(*previous) ||
                               std::holds_alternative<ExpectLineStep>(*previous))) {
    line.fail(
        "an expected line must come right after its event step or another expected line "
        "(or write 'expect record' or 'expect no record')");
  }
  // An expected line has the same form as an event line and is read by the same reader.
  const EventStep expected = readLine(line);
  return ExpectLineStep{expected.code, expected.stringParameter, expected.parameters};
}

// Exactly one word must follow, and it must be either present or missing.
StepAction readFolder(LineReader& line, const StepAction*) {
  const std::string_view state = line.word();
  if ((state != "present" && state != "missing") || !line.atEnd()) {
    line.fail("must be followed by 'present' or 'missing'");
  }
  return FolderStep{state == "present"};
}

struct StepKind {
  std::string_view keyword;
  StepReader read;
};

// The order here is the order stepKeywords lists the keywords in, and the order in which a keyword
// is matched.
constexpr std::array<StepKind, 6> kStepKinds{{
    {"title", readTitle},
    {"comment", readComment},
    {"event", readEvent},
    {"expect", readExpect},
    {"exit", readExit},
    {"folder", readFolder},
}};

// "title, comment, ... or folder"
std::string stepKeywords() {
  // Joins with ", " and puts " or " before the last, so six kinds give "title, comment, event,
  // expect, exit or folder".
  std::string out;
  for (std::size_t i = 0; i < kStepKinds.size(); ++i) {
    if (i > 0) out += i + 1 == kStepKinds.size() ? " or " : ", ";
    out += kStepKinds[i].keyword;
  }
  return out;
}

StepAction parseStep(std::string_view text, const std::string& path, std::size_t lineNumber,
                     const StepAction* previous, const CodePage* codePage) {
  LineReader line(text, path, lineNumber, codePage);
  const std::string_view keyword = line.word();
  for (const StepKind& kind : kStepKinds) {
    if (kind.keyword != keyword) continue;
    // The step is named before its reader runs, so each failure inside it names the step.
    line.setStep(keyword);
    return kind.read(line, previous);
  }
  // A | line reaches here only when no 'expect record' with bytes comes before it.
  if (keyword.starts_with("|")) {
    line.fail("a line starting with | belongs right after 'expect record' or another such line");
  }
  line.fail("unknown step '" + shown(keyword) + "'; a step is " + stepKeywords());
}

// Adds a line of an 'expect record' step: "|", a blank, the line's bytes in
// the script's escapes, as the transcript shows the record file.
void addRecordLine(std::string_view text, const std::string& path, std::size_t lineNumber,
                   const CodePage* codePage, ExpectRecordStep& step) {
  // Everything up to the first | is dropped, then one blank at most, so "|  ab" keeps " ab".
  text = text.substr(text.find('|') + 1);
  if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  LineReader line(text, path, lineNumber, codePage);
  line.setStep("expect record");
  *step.bytes += line.escapedText();
  *step.bytes += "\r\n";
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

// from_chars takes no leading '+', so one is dropped first unless a '-' follows; "+2.5" gives 2.5,
// while "+-1", "", "+" and "1.5x" give nullopt because the whole text must be a number.
std::optional<double> parameterNumber(std::string_view text) {
  if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc{} || ptr != end || text.empty()) return std::nullopt;
  return value;
}

// Splits at the first colon and then at each comma: "Move: 3, left" gives the name "Move", the
// texts {"3", "left"}, the numbers {3, 0} and a count of 2. A text that is not a number counts as
// 0.
CommentStep parseComment(std::string_view rawText) {
  CommentStep step;
  step.rawText = std::string(rawText);
  const auto colon = rawText.find(':');
  step.commandName = std::string(rawText.substr(0, colon));
  if (colon == std::string_view::npos) return step;
  std::string_view rest = rawText.substr(colon + 1);
  // Only blanks after the colon means no parameters, and parameterCount keeps the value
  // CommentStep starts with.
  if (trimBlanks(rest).empty()) return step;
  while (true) {
    const auto comma = rest.find(',');
    const std::string_view text = trimBlanks(rest.substr(0, comma));
    step.parameterTexts.emplace_back(text);
    step.numbers.push_back(parameterNumber(text).value_or(0.0));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  step.parameterCount = static_cast<std::int32_t>(step.numbers.size());
  return step;
}

// Collects every bad line before it throws, so one run of the harness names all of them.
EventScript parseEventScript(std::string_view text, const std::string& path,
                             const CodePage* codePage) {
  EventScript script{path, {}, std::nullopt};
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  std::string errors;
  std::size_t errorCount = 0;
  std::size_t lineNumber = 0;
  std::size_t recordExpectedAt = 0;  // the line of the script's one 'expect record'
  while (!text.empty()) {
    ++lineNumber;
    const auto lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    // The CR is dropped so that scripts with CRLF line endings read the same as those with LF.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view content = trimBlanks(line);
    // Blank lines and # lines still advance lineNumber, so messages give the line number as the
    // editor shows it.
    if (content.empty() || content.front() == '#') continue;
    StepAction* previous = script.steps.empty() ? nullptr : &script.steps.back().action;
    try {
      auto* record = previous ? std::get_if<ExpectRecordStep>(previous) : nullptr;
      // | lines take the whole untrimmed line; addRecordLine finds the bar itself.
      if (content.front() == '|' && record != nullptr && record->bytes) {
        addRecordLine(line, path, lineNumber, codePage, *record);
      } else {
        StepAction action = parseStep(line, path, lineNumber, previous, codePage);
        const bool expectsRecord = std::holds_alternative<ExpectRecordStep>(action);
        // Kept even when refused, so that its | lines are not named as well.
        script.steps.push_back({lineNumber, std::move(action)});
        // The second record expectation is thrown only after it is pushed, so its | lines join it
        // instead of each failing as a stray line.
        if (expectsRecord && recordExpectedAt != 0) {
          throw ScriptError(path, lineNumber,
                            "expect: line " + std::to_string(recordExpectedAt) +
                                " already says what the record file holds; a script has one "
                                "'expect record' or 'expect no record'");
        }
        if (expectsRecord) recordExpectedAt = lineNumber;
      }
    } catch (const ScriptError& e) {
      if (++errorCount <= kMaxReportedErrors) errors += std::string(e.what()) + "\n";
      // An expected line after a bad event line refers to it, not to the step before.
      if (content.starts_with("event")) {
        Step& placeholder = script.steps.emplace_back();
        placeholder.line = lineNumber;
        placeholder.action.emplace<EventStep>();
      }
    }
  }
  if (errorCount > kMaxReportedErrors) {
    errors += path + ": " + std::to_string(errorCount - kMaxReportedErrors) +
              " more bad line(s) not shown\n";
  }
  if (!errors.empty()) {
    // Drops the last newline, so the message ends at its last line.
    errors.pop_back();
    throw ScriptError(errors);
  }
  return script;
}

EventScript readEventScript(const std::string& path, const CodePage* codePage) {
  ScriptText text = decodeScriptText(readAuthorFile(path), path, codePage);
  try {
    EventScript script = parseEventScript(text.text, path, codePage);
    script.textNote = std::move(text.note);
    return script;
  } catch (const ScriptError& e) {
    // Without a code-page note the error is rethrown unchanged.
    if (!text.note) throw;
    // Bad lines in a script saved in a code page come with the hint to name it.
    throw ScriptError(std::string(e.what()) + "\n" +
                      fileLineMessage(path, text.note->line, "note: " + text.note->text));
  }
}

std::string readAuthorFile(const std::string& path) {
  const std::filesystem::path file = simulation::pathFromUtf8(path);
  if (const std::optional<std::string> problem = notAFile(file)) {
    throw ScriptError(path, 0, *problem);
  }
  // errno is cleared so that the reason reflects the open alone and not some earlier call.
  errno = 0;
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ScriptError(path, 0, plainReasonOfErrno(errno));
  std::ostringstream text;
  // Inserting a stream buffer that yields no bytes sets failbit on text, so an empty file would be
  // reported as unreadable without this peek.
  if (in.peek() != std::ifstream::traits_type::eof()) text << in.rdbuf();
  // The streams keep a failed read's library text to themselves.
  if (in.bad() || text.fail()) throw ScriptError(path, 0, "cannot be read");
  return text.str();
}

}  // namespace quillmark::harness
