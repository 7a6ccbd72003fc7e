// Reading event scripts and the host's parse of comment lines.
#include "tools/harness/steps/script.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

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
#include "tools/harness/text/look_alike.h"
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
    {TitleResult::kName, readTitle},
    {CommentResult::kName, readComment},
    {EventResult::kName, readEvent},
    {kExpectWord, readExpect},
    {ExitResult::kName, readExit},
    {FolderResult::kName, readFolder},
}};

// Why a word that starts a line is no step word where it is one typed with
// an input method's look-alikes of ASCII: a step word and the blank after it,
// or the "#" of a remark line, after any blanks that are no ASCII ones.
// nullopt for any other word.
std::optional<std::string> stepWordLookAlikes(std::string_view word) {
  std::size_t blanks = 0;  // look-alikes of a blank or of nothing before the word
  for (Utf8Character c = firstUtf8Character(word);
       c.length > 1 && looksLikeBlankOrNothing(c.codePoint);
       c = firstUtf8Character(word.substr(blanks))) {
    blanks += c.length;
  }
  const std::vector<LookAlikeWritten> before = readAsAscii(word.substr(0, blanks), false).found;
  const std::string_view rest = word.substr(blanks);
  if (rest.empty() && !before.empty()) {
    return lookAlikesFix(before, "") + "; a blank line holds ASCII blanks and tabs only";
  }
  // What the author meant typed at the start of rest, with its look-alikes
  // and those before it, and whether it is the start of the step.
  const auto meantAt = [&](std::size_t longest, const auto& isStart) -> std::optional<std::string> {
    AsciiReading meant = readAsAscii(rest, false, longest);
    if (!isStart(meant)) return std::nullopt;
    std::vector<LookAlikeWritten> found = before;
    for (LookAlikeWritten& c : meant.found) {
      if (std::none_of(found.begin(), found.end(), [&](const LookAlikeWritten& seen) {
            return seen.codePoint == c.codePoint;
          })) {
        found.push_back(std::move(c));
      }
    }
    if (found.empty()) return std::nullopt;
    return lookAlikesFix(found, meant.text + std::string(rest.substr(meant.read)));
  };
  for (const std::string_view start : stepWords()) {
    const std::optional<std::string> fix =
        meantAt(start.size() + 1, [&](const AsciiReading& meant) {
          const std::string_view after =
              std::string_view(meant.text).substr(std::min(start.size(), meant.text.size()));
          return meant.text.starts_with(start) &&
                 (after == " " || after == "\t" || (after.empty() && meant.read == rest.size()));
        });
    if (fix) return fix;
  }
  const std::optional<std::string> remark =
      meantAt(1, [](const AsciiReading& meant) { return meant.text == "#"; });
  if (remark) return *remark + " for a remark line";
  return std::nullopt;
}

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
  if (const std::optional<std::string> message = stepWordLookAlikes(keyword)) {
    reader.fail("unknown step " + TextDisplay().quoted(keyword) + *message);
  }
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
  std::vector<ScriptErrorLine> errors;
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
      if (++errorCount <= kMaxReportedErrors) {
        errors.insert(errors.end(), e.lines().begin(), e.lines().end());
      }
      if (reading.expectsRecord == nullptr) reading = before;
      // An expected line after a bad event line refers to it, not to the step before.
      if (content.starts_with(EventResult::kName)) {
        auto placeholder = std::make_unique<EventStep>(lineNumber, EventLine{});
        reading = {nullptr, placeholder.get(), nullptr, nullptr};
        script.steps.push_back(std::move(placeholder));
      }
    }
  }
  if (errorCount > kMaxReportedErrors) {
    errors.push_back(
        {path, 0, std::to_string(errorCount - kMaxReportedErrors) + " more bad line(s) not shown",
         std::nullopt});
  }
  if (!errors.empty()) throw ScriptError(std::move(errors));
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
    std::vector<ScriptErrorLine> lines = e.lines();
    lines.push_back(
        {path, text.note->line, remarkLine(text.note->remark, TextDisplay()), text.note->remark});
    throw ScriptError(std::move(lines));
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
  // Read in pieces, so that a file that never ends is refused at the bound
  // rather than read until the memory runs out.
  std::string text;
  std::array<char, 64 * 1024> piece;
  while (in) {
    in.read(piece.data(), piece.size());
    text.append(piece.data(), static_cast<std::size_t>(in.gcount()));
    if (text.size() > kLargestAuthorFile) {
      throw ScriptError(path, 0,
                        "is larger than " + std::to_string(kLargestAuthorFile) + " bytes (" +
                            std::to_string(kLargestAuthorFile / (1024 * 1024)) +
                            " MiB), the most quillmark-host reads; nothing of it was used");
    }
  }
  // The streams keep a failed read's library text to themselves.
  if (in.bad()) throw ScriptError(path, 0, "cannot be read");
  return text;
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
