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
#include "tools/harness/script_text.h"

namespace quillmark::harness {
namespace {

bool parseWholeInt32(std::string_view text, std::int32_t& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc{} && ptr == end && !text.empty();
}

// A piece of the script in a message, in the transcript's escapes.
std::string shown(std::string_view bytes) {
  std::string out;
  appendEscaped(out, bytes, false);
  return out;
}

// Walks the words of one script line.
class LineReader {
 public:
  // codePage: the game's, which text read from the script is written in;
  // null for the script's own bytes.
  LineReader(std::string_view text, const std::string& path, std::size_t line,
             const CodePage* codePage = nullptr)
      : rest_(text), path_(path), line_(line), codePage_(codePage) {}

  // Messages after this start with the step's name.
  void setStep(std::string_view step) { step_ = step; }

  [[noreturn]] void fail(const std::string& message) const {
    throw ScriptError(path_, line_, step_.empty() ? message : std::string(step_) + ": " + message);
  }

  bool atEnd() {
    skipBlanks();
    return rest_.empty();
  }

  std::string_view word() {
    skipBlanks();
    const auto end = rest_.find_first_of(kBlanks);
    const std::string_view result = rest_.substr(0, end);
    rest_.remove_prefix(result.size());
    return result;
  }

  // What follows the last word read, blanks included.
  std::string_view rest() const { return rest_; }

  // Whether the rest of the line is exactly these words, blanks aside.
  bool restIs(std::initializer_list<std::string_view> words) const {
    LineReader probe(rest_, path_, line_);
    for (const std::string_view word : words) {
      if (probe.word() != word) return false;
    }
    return probe.atEnd();
  }

  void expectEnd() {
    if (!atEnd()) fail("takes nothing after it");
  }

  std::int32_t int32(const std::string& what) {
    const std::string_view text = word();
    if (text.empty()) fail(what + " is missing");
    std::int32_t value;
    if (!parseWholeInt32(text, value)) {
      fail(what + " '" + shown(text) + "' is not a whole number from -2147483648 to 2147483647");
    }
    return value;
  }

  std::string quotedString() {
    skipBlanks();
    if (rest_.empty() || rest_.front() != '"') {
      fail("the string parameter, in double quotes, must follow the code");
    }
    rest_.remove_prefix(1);
    std::string bytes;
    std::string text;  // since the last escape
    while (true) {
      if (rest_.empty()) fail("the string parameter has no closing double quote");
      const char c = rest_.front();
      rest_.remove_prefix(1);
      if (c == '"') break;
      if (c == '\\') {
        bytes += gameText(text);
        text.clear();
        bytes.push_back(escapedByte());
      } else {
        text.push_back(c);
      }
    }
    bytes += gameText(text);
    if (!rest_.empty() && kBlanks.find(rest_.front()) == std::string_view::npos) {
      fail("a blank must follow the string parameter's closing double quote");
    }
    return bytes;
  }

  // The rest of the line with its escapes decoded; a double quote is itself.
  std::string escapedText() {
    std::string bytes;
    while (!rest_.empty()) {
      const std::string_view text = rest_.substr(0, rest_.find('\\'));
      bytes += gameText(text);
      rest_.remove_prefix(text.size());
      if (rest_.empty()) break;
      rest_.remove_prefix(1);
      bytes.push_back(escapedByte());
    }
    return bytes;
  }

  // Text of the script as the bytes the game gets: in its code page. An
  // escape's byte is not text, and goes as it is.
  std::string gameText(std::string_view text) const {
    try {
      return gameBytes(text, codePage_);
    } catch (const UnencodableText& e) {
      fail(e.what());
    }
  }

 private:
  void skipBlanks() {
    const auto first = rest_.find_first_not_of(kBlanks);
    rest_.remove_prefix(first == std::string_view::npos ? rest_.size() : first);
  }

  char escapedByte() {
    if (rest_.empty()) fail("the text ends in a lone backslash");
    const char c = rest_.front();
    rest_.remove_prefix(1);
    switch (c) {
      case '"':
      case '\\':
        return c;
      case 'n':
        return '\n';
      case 'r':
        return '\r';
      case 't':
        return '\t';
      case '0':
        return '\0';
      case 'x': {
        unsigned value = 0;
        const std::string_view digits = rest_.substr(0, 2);
        const auto [ptr, ec] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
        if (digits.size() != 2 || ec != std::errc{} || ptr != digits.data() + 2) {
          fail("\\x must be followed by two hexadecimal digits");
        }
        rest_.remove_prefix(2);
        return static_cast<char>(value);
      }
      default:
        fail("unknown escape \\" + shown(std::string_view(&c, 1)) +
             " (known: \\\" \\\\ \\n \\r \\t \\0 \\xHH)");
    }
  }

  std::string_view rest_;
  std::string_view step_;
  const std::string& path_;
  std::size_t line_;
  const CodePage* codePage_;
};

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

StepAction readTitle(LineReader& line, const StepAction*) {
  line.expectEnd();
  return TitleScreenStep{};
}

StepAction readExit(LineReader& line, const StepAction*) {
  line.expectEnd();
  return ExitStep{};
}

StepAction readComment(LineReader& line, const StepAction*) {
  // The raw text is everything after the keyword and one blank, byte for byte.
  const std::string raw =
      line.gameText(line.rest().empty() ? line.rest() : line.rest().substr(1));
  if (raw.find('\0') != std::string_view::npos) line.fail("the raw text holds a NUL byte");
  CommentStep step = parseComment(raw);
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
  const EventStep expected = readLine(line);
  return ExpectLineStep{expected.code, expected.stringParameter, expected.parameters};
}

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
    line.setStep(keyword);
    return kind.read(line, previous);
  }
  if (keyword.starts_with("|")) {
    line.fail("a line starting with | belongs right after 'expect record' or another such line");
  }
  line.fail("unknown step '" + shown(keyword) + "'; a step is " + stepKeywords());
}

// Adds a line of an 'expect record' step: "|", a blank, the line's bytes in
// the script's escapes, as the transcript shows the record file.
void addRecordLine(std::string_view text, const std::string& path, std::size_t lineNumber,
                   const CodePage* codePage, ExpectRecordStep& step) {
  text = text.substr(text.find('|') + 1);
  if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  LineReader line(text, path, lineNumber, codePage);
  line.setStep("expect record");
  *step.bytes += line.escapedText();
  *step.bytes += "\r\n";
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

// GCC 12 at -O3 reports a false -Wrestrict inside std::string's insert, which
// operator+ of a literal and a temporary inlines here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
std::string fileLineMessage(const std::string& path, std::size_t line, std::string_view message) {
  return path + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " +
         std::string(message);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

ScriptError::ScriptError(const std::string& path, std::size_t line, std::string_view message)
    : std::runtime_error(fileLineMessage(path, line, message)) {}

ScriptError::ScriptError(const std::string& lines) : std::runtime_error(lines) {}

std::optional<double> parameterNumber(std::string_view text) {
  if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc{} || ptr != end || text.empty()) return std::nullopt;
  return value;
}

CommentStep parseComment(std::string_view rawText) {
  CommentStep step;
  step.rawText = std::string(rawText);
  const auto colon = rawText.find(':');
  step.commandName = std::string(rawText.substr(0, colon));
  if (colon == std::string_view::npos) return step;
  std::string_view rest = rawText.substr(colon + 1);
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

EventScript parseEventScript(std::string_view text, const std::string& path,
                             const CodePage* codePage) {
  EventScript script{path, {}};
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
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view content = trimBlanks(line);
    if (content.empty() || content.front() == '#') continue;
    StepAction* previous = script.steps.empty() ? nullptr : &script.steps.back().action;
    try {
      auto* record = previous ? std::get_if<ExpectRecordStep>(previous) : nullptr;
      if (content.front() == '|' && record != nullptr && record->bytes) {
        addRecordLine(line, path, lineNumber, codePage, *record);
      } else {
        StepAction action = parseStep(line, path, lineNumber, previous, codePage);
        const bool expectsRecord = std::holds_alternative<ExpectRecordStep>(action);
        // Kept even when refused, so that its | lines are not named as well.
        script.steps.push_back({lineNumber, std::move(action)});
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
  errno = 0;
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ScriptError(path, 0, plainReasonOfErrno(errno));
  std::ostringstream text;
  if (in.peek() != std::ifstream::traits_type::eof()) text << in.rdbuf();
  // The streams keep a failed read's library text to themselves.
  if (in.bad() || text.fail()) throw ScriptError(path, 0, "cannot be read");
  return text.str();
}

}  // namespace quillmark::harness
