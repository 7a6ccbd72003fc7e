// The transcript's text.
#include "tools/harness/transcript.h"

#include <algorithm>
#include <string_view>
#include <type_traits>
#include <variant>

#include "host/record_path.h"
#include "tools/harness/script_checks.h"

namespace quillmark::harness {
namespace {

// An empty list shows as "[]", three values as "[1, -2, 3]".
std::string parameterList(const std::vector<std::int32_t>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(values[i]);
  }
  return out + "]";
}

// An event step and an expected line carry the same code, string parameter and parameters, so both
// are compared and shown as a LineSeen.
LineSeen lineOf(const EventStep& step) {
  return {step.code, step.stringParameter, step.parameters};
}

LineSeen lineOf(const ExpectLineStep& step) {
  return {step.code, step.stringParameter, step.parameters};
}

// Only CR LF splits; a lone LF or CR stays inside a line. A final CR LF adds no empty line, so
// "a\r\nb" and "a\r\nb\r\n" both give two lines, "\r\n\r\n" gives two empty lines, and empty bytes
// give none.
std::vector<std::string_view> recordLines(std::string_view bytes) {
  constexpr std::string_view kLineEnd = "\r\n";
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    const auto end = bytes.find(kLineEnd);
    lines.push_back(bytes.substr(0, end));
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + kLineEnd.size());
  }
  return lines;
}

// What the comment's command takes from it, as the host parsed it.
std::string commentTaken(const CommentStep& step, const TextDisplay& display) {
  if (const auto text = appendedText(step)) {
    // The host's parameters mean nothing to this command: show what it takes.
    return "text " + display.quoted(*text);
  }
  // Only the first two numbers are shown, then "...": the numbers 1, 2.5 and 7 give "3 parameters
  // [1, 2.5, ...]".
  if (step.numbers.empty()) return "no parameters";
  std::string out = std::to_string(step.numbers.size()) +
                    (step.numbers.size() == 1 ? " parameter [" : " parameters [");
  out += numberText(step.numbers[0]);
  if (step.numbers.size() > 1) out += ", " + numberText(step.numbers[1]);
  if (step.numbers.size() > 2) out += ", ...";
  return out + "]";
}

// What an event step changed: ", the code, parameter 2", empty for nothing.
std::string changes(const LineSeen& before, const LineSeen& after) {
  // Only parameters present on both sides are compared, so a changed count alone adds nothing.
  // Each entry starts with ", ", which the caller drops from the first.
  std::string changed;
  if (after.code != before.code) changed += ", the code";
  if (after.text != before.text) changed += ", the string parameter";
  for (std::size_t i = 0; i < after.parameters.size() && i < before.parameters.size(); ++i) {
    if (after.parameters[i] != before.parameters[i]) {
      changed += ", parameter " + std::to_string(i + 1);
    }
  }
  return changed;
}

// The first call follows a single blank, later ones a comma: "  host routines: setHostString 5
// bytes, releaseHostString". Any routine other than release is shown as setHostString with its
// byte count.
std::string routineCalls(const std::vector<RoutineCallSeen>& calls) {
  std::string out = "  host routines:";
  const char* separator = " ";
  for (const RoutineCallSeen& call : calls) {
    out += separator;
    if (call.routine == simulation::HostRoutine::release) {
      out += "releaseHostString";
    } else {
      out += "setHostString " + std::to_string(call.count) + " bytes";
    }
    separator = ", ";
  }
  return out + "\n";
}

// How many bytes on each side of a difference a string shows.
constexpr std::size_t kContextBytes = 8;

// The bytes of text around byte at, in quotes and escapes; "..." where cut.
std::string around(std::string_view text, std::size_t at, const TextDisplay& display) {
  // The window runs from up to kContextBytes before at to kContextBytes after it, so at 20 in a
  // 40-byte text shows bytes 12 to 27 with "..." at both ends. The cut is by bytes, so a character
  // split at either edge shows as \xHH escapes.
  const std::size_t from = at > kContextBytes ? at - kContextBytes : 0;
  std::string out = "\"";
  if (from > 0) out += "...";
  display.appendEscaped(out, text.substr(from, at - from + kContextBytes), true);
  if (at + kContextBytes < text.size()) out += "...";
  out += '"';
  // at equals the text's size when this text is a prefix of the other.
  if (at >= text.size()) out += " (ends before that byte)";
  return out;
}

// Where an expected line first differs from the line that came.
std::string lineDifference(const LineSeen& wanted, const LineSeen& got,
                           const TextDisplay& display) {
  // Fields are compared in the order code, string parameter, parameter count, parameters, and only
  // the first difference is told; positions are counted from 1, and "none" means the lines are
  // equal.
  if (wanted.code != got.code) {
    return "the code: wanted " + std::to_string(wanted.code) + ", got " + std::to_string(got.code);
  }
  if (wanted.text != got.text) {
    // std::mismatch stops at the shorter text's end, so when one text is a prefix of the other, at
    // is the shorter one's length and around says it ends there.
    const auto mismatch =
        std::mismatch(wanted.text.begin(), wanted.text.end(), got.text.begin(), got.text.end());
    const auto at = static_cast<std::size_t>(mismatch.first - wanted.text.begin());
    return "the string parameter at byte " + std::to_string(at + 1) + ": wanted " +
           around(wanted.text, at, display) + ", got " + around(got.text, at, display);
  }
  if (wanted.parameters.size() != got.parameters.size()) {
    return "the parameter count: wanted " + std::to_string(wanted.parameters.size()) + ", got " +
           std::to_string(got.parameters.size());
  }
  for (std::size_t i = 0; i < wanted.parameters.size(); ++i) {
    if (wanted.parameters[i] != got.parameters[i]) {
      return "parameter " + std::to_string(i + 1) + ": wanted " +
             std::to_string(wanted.parameters[i]) + ", got " + std::to_string(got.parameters[i]);
    }
  }
  return "none";
}

// One record line as the transcript shows it, after "| ".
std::string recordLineShown(std::string_view line, const TextDisplay& display) {
  // An empty line shows as a bare "|" with no trailing blank; quotes stay unescaped, since the
  // line is not in quotes.
  std::string out = "|";
  if (!line.empty()) out += ' ';
  display.appendEscaped(out, line, false);
  return out;
}

// Where an expected record file first differs from the one written.
std::string recordDifference(std::string_view wanted, std::string_view got,
                             const TextDisplay& display) {
  // Lines are compared up to the longer file. Byte strings with the same lines can differ only in
  // a final CR LF, which recordLines drops; that is the case reported after the loop.
  const std::vector<std::string_view> wantedLines = recordLines(wanted);
  const std::vector<std::string_view> gotLines = recordLines(got);
  for (std::size_t i = 0; i < wantedLines.size() || i < gotLines.size(); ++i) {
    const std::string where = "record line " + std::to_string(i + 1) + ": ";
    if (i >= gotLines.size()) {
      return where + "wanted " + recordLineShown(wantedLines[i], display) +
             ", but the record file ends before it";
    }
    if (i >= wantedLines.size()) {
      return where + "got " + recordLineShown(gotLines[i], display) +
             ", but the expected record ends before it";
    }
    if (wantedLines[i] != gotLines[i]) {
      return where + "wanted " + recordLineShown(wantedLines[i], display) + ", got " +
             recordLineShown(gotLines[i], display);
    }
  }
  return "the last line's end";
}

// A breach gets "!! " and the others their kind's name; the final return is reached only for a
// value outside the three named kinds.
const char* markOf(RemarkKind kind) {
  switch (kind) {
    case RemarkKind::breach:
      return "!! ";
    case RemarkKind::warning:
      return "warning: ";
    case RemarkKind::note:
      return "note: ";
  }
  return "";
}

const char* answerText(bool answer) {
  return answer ? " -> true\n" : " -> false\n";
}

}  // namespace

std::string lineText(const LineSeen& line, const TextDisplay& display) {
  return std::to_string(line.code) + " " + display.quoted(line.text) + " " +
         parameterList(line.parameters);
}

std::string recordLinesText(std::string_view bytes, const TextDisplay& display) {
  const std::vector<std::string_view> lines = recordLines(bytes);
  // Empty bytes count as ending in a line end, so no note is added; otherwise the last line is
  // marked "(no line end)" when the bytes stop without CR LF.
  const bool endsInLineEnd = bytes.empty() || bytes.ends_with("\r\n");
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out += "  " + recordLineShown(lines[i], display);
    if (i + 1 == lines.size() && !endsInLineEnd) out += "   (no line end)";
    out += "\n";
  }
  return out;
}

void Transcript::scriptBegins(const EventScript& script) {
  out_ << "script " << script.path << "\n";
}

void Transcript::textNote(const TextNote& note) {
  out_ << "line " << note.line << ": note: " << note.text << "\n";
}

void Transcript::pluginLoaded(std::int32_t linkVersion, bool rulesKnown) {
  out_ << "plug-in loaded, linkVersion " << linkVersion << "\n";
  if (!rulesKnown) {
    out_ << "  note: the plug-in's file name is not Quillmark's, so the harness shows no state "
            "by the rules and no warnings about commands\n";
  }
  out_.flush();
}

// midLine_ tells crashLines whether the step's line was left open for stepEnds to finish with the
// answer, so a crash notice starts on a line of its own.
void Transcript::stepBegins(const Step& step) {
  out_ << "line " << step.line << ": ";
  midLine_ = false;
  std::visit(
      [&](const auto& action) {
        using Action = std::decay_t<decltype(action)>;
        if constexpr (std::is_same_v<Action, TitleScreenStep>) {
          out_ << "title screen\n";
        } else if constexpr (std::is_same_v<Action, CommentStep>) {
          out_ << "comment " << display_.quoted(action.rawText) << "\n";
        } else if constexpr (std::is_same_v<Action, EventStep>) {
          // No newline here: answerText in stepEnds, or crashLines, ends this line.
          out_ << "event " << lineText(lineOf(action), display_);
          midLine_ = true;
        } else if constexpr (std::is_same_v<Action, ExitStep>) {
          out_ << "exit\n";
        } else if constexpr (std::is_same_v<Action, FolderStep>) {
          out_ << "folder " << kRecordFolder << (action.present ? " present\n" : " missing\n");
        } else if constexpr (std::is_same_v<Action, ExpectLineStep>) {
          out_ << "expect " << lineText(lineOf(action), display_) << "\n";
        } else {
          // Every other step kind reaches this branch and needs a bytes member for it to compile;
          // the record is only announced here, and recordExpectation reports the check later.
          out_ << (action.bytes ? "expect record" : "expect no record")
               << ", checked once the plug-in is unloaded\n";
        }
      },
      step.action);
  // The step's line is flushed before the step runs, so it is written even when nothing follows
  // it.
  out_.flush();
}

std::string Transcript::crashLines(const char* callback) const {
  return std::string(midLine_ ? "\n" : "") + "  !! the plug-in crashed in " + callback + "\n";
}

// Only comment, event and expect-line outcomes print here; any other outcome adds just its remarks
// and the predicted state.
void Transcript::stepEnds(const StepResult& result) {
  const Step& step = *result.step;
  std::visit(
      [&](const auto& outcome) {
        using Outcome = std::decay_t<decltype(outcome)>;
        if constexpr (std::is_same_v<Outcome, CommentResult>) {
          // A CommentResult must come from a comment step, else std::get throws
          // std::bad_variant_access.
          const auto& comment = std::get<CommentStep>(step.action);
          out_ << "  command " << display_.quoted(comment.commandName) << ", "
               << commentTaken(comment, display_) << answerText(outcome.answer);
        } else if constexpr (std::is_same_v<Outcome, EventResult>) {
          out_ << answerText(outcome.answer);
          // The line before the event is rebuilt from the step and compared field by field with
          // the line after it.
          const LineSeen before = lineOf(std::get<EventStep>(step.action));
          const std::string changed = changes(before, outcome.after);
          if (changed.empty()) {
            out_ << "  unchanged\n";
          } else {
            out_ << "  now " << lineText(outcome.after, display_) << "\n";
            // substr(1) drops the first comma but keeps its blank, giving "  changed the code,
            // parameter 2".
            out_ << "  changed" << changed.substr(1) << "\n";
          }
          if (!outcome.calls.empty()) out_ << routineCalls(outcome.calls);
        } else if constexpr (std::is_same_v<Outcome, ExpectLineResult>) {
          if (outcome.met) {
            out_ << "  met\n";
          } else {
            out_ << "  not met: the line is " << lineText(outcome.actual, display_) << "\n";
            out_ << "  first difference: "
                 << lineDifference(lineOf(std::get<ExpectLineStep>(step.action)), outcome.actual,
                                   display_)
                 << "\n";
          }
        }
      },
      result.outcome);
  remarks(result.remarks);
  if (result.predictedState) out_ << "  state by the rules: " << *result.predictedState << "\n";
  out_.flush();
  // answerText has already closed an event's line, so a crash after this point needs no extra line
  // break.
  midLine_ = false;
}

void Transcript::stepStopped(const std::string& why) {
  out_ << "  stopped: " << why << "\n";
  out_.flush();
}

void Transcript::scriptEnds(const std::vector<Remark>& endRemarks) {
  out_ << "end of script\n";
  remarks(endRemarks);
  out_.flush();
}

void Transcript::pluginUnloaded() {
  out_ << "plug-in unloaded\n";
}

void Transcript::recordFile(const std::optional<std::string>& bytes) {
  if (!bytes) {
    out_ << "no record file\n";
    return;
  }
  // lines is zero only for empty bytes, and those have no line end to mention.
  const std::size_t lines = recordLines(*bytes).size();
  out_ << "record file: " << bytes->size() << " bytes, " << lines << " lines";
  out_ << (lines == 0 ? "" : ", each line ending in CR LF") << "\n";
  out_ << recordLinesText(*bytes, display_);
}

void Transcript::recordExpectation(const RecordExpectationResult& result) {
  const auto& expected = std::get<ExpectRecordStep>(result.step->action);
  out_ << (expected.bytes ? "expect record" : "expect no record") << " of line "
       << result.step->line << ": ";
  if (result.met) {
    out_ << "met\n";
  } else if (!expected.bytes) {
    out_ << "not met: the plug-in wrote a record file\n";
  } else {
    // The expected file is listed in full, then the first difference from the file written, or a
    // note that none was written.
    out_ << "not met: expected this record file\n" << recordLinesText(*expected.bytes, display_);
    out_ << "  first difference: "
         << (result.actual ? recordDifference(*expected.bytes, *result.actual, display_)
                           : "there is no record file")
         << "\n";
  }
  out_.flush();
}

void Transcript::remarks(const std::vector<Remark>& list) {
  // Each remark is indented two blanks and marked by its kind; its text is written as it is,
  // without escapes.
  for (const Remark& remark : list) out_ << "  " << markOf(remark.kind) << remark.text << "\n";
}

}  // namespace quillmark::harness
