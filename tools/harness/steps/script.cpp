// Reading event scripts and the host's parse of comment lines.
#include "tools/harness/steps/script.h"

#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "simulation/utf8_path.h"
#include "tools/harness/platform/file_errors.h"
#include "tools/harness/read/line_reader.h"
#include "tools/harness/read/script_text.h"
#include "tools/harness/steps/comment.h"
#include "tools/harness/steps/event.h"
#include "tools/harness/steps/exit.h"
#include "tools/harness/steps/expect_record.h"
#include "tools/harness/steps/folder.h"
#include "tools/harness/steps/title.h"
#include "tools/harness/text/remark_text.h"

namespace quillmark::harness {
namespace {

// Each kind of step reads the rest of its line; reading carries what the
// steps before it left.
using StepReader = std::unique_ptr<Step> (*)(LineReader& reader, std::size_t line,
                                             ScriptReading& reading);

struct StepKind {
  std::string_view keyword;
  StepReader read;
};

// The table of step kinds.
constexpr std::array<StepKind, 6> kStepKinds{{
    {"title", readTitle},
    {"comment", readComment},
    {"event", readEvent},
    {"expect", readExpect},
    {"exit", readExit},
    {"folder", readFolder},
}};

std::unique_ptr<Step> readStep(std::string_view text, const std::string& path,
                               std::size_t lineNumber, ScriptReading& reading,
                               const GameEncoding& game) {
  LineReader reader(text, path, lineNumber, game);
  const std::string_view keyword = reader.word();
  for (const StepKind& kind : kStepKinds) {
    if (kind.keyword != keyword) continue;
    reader.setStep(keyword);
    return kind.read(reader, lineNumber, reading);
  }
  if (keyword.starts_with("|")) {
    reader.fail("a line starting with | belongs right after 'expect record' or another such line");
  }
  // The file's own characters: its text is UTF-8 whatever it was saved in.
  reader.fail("unknown step " + TextDisplay().quoted(keyword) + "; a step is " + stepKeywords());
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

std::vector<std::string_view> stepWords() {
  std::vector<std::string_view> words;
  for (const StepKind& kind : kStepKinds) words.push_back(kind.keyword);
  return words;
}

std::string stepKeywords() {
  const std::vector<std::string_view> words = stepWords();
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += i + 1 == words.size() ? " or " : ", ";
    out += words[i];
  }
  return out;
}

EventScript parseEventScript(std::string_view text, const std::string& path, GameEncoding game) {
  EventScript script{path, {}, nullptr, std::nullopt};
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  std::string errors;
  std::size_t errorCount = 0;
  std::size_t lineNumber = 0;
  ScriptReading reading;
  while (!text.empty()) {
    ++lineNumber;
    const auto lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view content = trimBlanks(line);
    const std::size_t loneCarriageReturn = line.find('\r');
    if (loneCarriageReturn == std::string_view::npos &&
        (content.empty() || content.front() == '#')) {
      continue;
    }
    // A bad line leaves what the steps before it left.
    const ScriptReading before = reading;
    try {
      // Where many editors show a line break, the game holds a byte of the
      // line: neither reading can be taken for the author's, remarks included.
      if (loneCarriageReturn != std::string_view::npos) {
        std::string after;
        TextDisplay().appendEscaped(after, trimBlanks(line.substr(0, loneCarriageReturn)), false);
        throw ScriptError(path, lineNumber,
                          "a carriage return (CR) stands alone after '" + after +
                              "', where editors may show a line break: delete it (and press "
                              "Enter there if a new line was meant), or write \\r in a string "
                              "for the byte CR");
      }
      if (content.front() == '|' && reading.recordLines != nullptr) {
        reading.recordLines->addRecordLine(line, path, lineNumber, game);
        continue;
      }
      reading = {reading.lineAfter, nullptr, nullptr, nullptr};
      std::unique_ptr<Step> step = readStep(line, path, lineNumber, reading, game);
      // Kept even when refused, so that its | lines are not named as well.
      script.steps.push_back(std::move(step));
      if (reading.expectsRecord != nullptr && script.recordExpected != nullptr) {
        throw ScriptError(path, lineNumber,
                          "expect: line " + std::to_string(script.recordExpected->line()) +
                              " already says what the record file holds; a script has one "
                              "'expect record' or 'expect no record'");
      }
      if (reading.expectsRecord != nullptr) script.recordExpected = reading.expectsRecord;
    } catch (const ScriptError& e) {
      if (++errorCount <= kMaxReportedErrors) errors += std::string(e.what()) + "\n";
      if (reading.expectsRecord == nullptr) reading = before;
      // An expected line after a bad event line refers to it, not to the step before.
      if (content.starts_with("event")) {
        auto placeholder = std::make_unique<EventStep>(lineNumber, EventLine{});
        reading = {nullptr, placeholder.get(), nullptr, nullptr};
        script.steps.push_back(std::move(placeholder));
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

EventScript readEventScript(const std::string& path, const CodePage* codePage,
                            std::optional<unsigned> fileEncoding,
                            std::string_view codePageNamedBy) {
  ScriptText text =
      decodeScriptText(readAuthorFile(path), path, codePage, fileEncoding, codePageNamedBy);
  try {
    EventScript script = parseEventScript(
        text.text, path, GameEncoding(codePage, text.text, &text.kept, codePageNamedBy));
    script.textNote = std::move(text.note);
    if (script.steps.empty() && !script.textNote) {
      script.textNote = TextNote{1, remark("script-without-steps", {stepKeywords()})};
    }
    return script;
  } catch (const ScriptError& e) {
    if (!text.note) throw;
    // Bad lines in a script saved in a code page come with the hint to name it.
    throw ScriptError(
        std::string(e.what()) + "\n" +
        fileLineMessage(path, text.note->line, remarkLine(text.note->remark, TextDisplay())));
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

std::optional<unsigned> declaredEncodingOfFile(const std::string& path) {
  try {
    return declaredEncoding(readAuthorFile(path), path);
  } catch (const ScriptError&) {
    return std::nullopt;
  }
}

std::vector<StepWarning> scriptWarnings(const EventScript& script) {
  std::vector<StepWarning> warnings;
  for (const std::unique_ptr<Step>& step : script.steps) {
    for (Remark& warning : step->check()) warnings.push_back({step.get(), std::move(warning)});
  }
  return warnings;
}

}  // namespace quillmark::harness
