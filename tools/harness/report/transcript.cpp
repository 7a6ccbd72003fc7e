// The transcript's text.
#include "tools/harness/report/transcript.h"

#include <algorithm>

#include "engine/recorder.h"
#include "host/record_path.h"
#include "tools/harness/process/interrupt.h"
#include "tools/harness/report/wording.h"
#include "tools/harness/steps/expect_record.h"

namespace quillmark::harness {
namespace {

using record_text::kLineEnd;

// Each suffix carries its own line end; for an event step it closes the line that stepBegins left
// open, since the event case there writes none.
const char* answer(bool returned) {
  return returned ? " -> true\n" : " -> false\n";
}

// What the comment's command takes from it, as the host parsed it.
std::string commentTaken(const CommentResult& comment, const TextDisplay& display) {
  // When takesText is set, the command is shown with that text, and the host's parsed numbers are
  // ignored.
  if (comment.takesText) {
    // The host's parameters mean nothing to this command: show what it takes.
    return "text " + display.quoted(*comment.takesText);
  }
  const std::vector<double>& numbers = comment.numbers;
  // Otherwise the count is given with at most the first two numbers, each through numberText. One
  // number gives "1 parameter [a]", and three give "3 parameters [a, b, ...]".
  if (numbers.empty()) return "no parameters";
  std::string out =
      std::to_string(numbers.size()) + (numbers.size() == 1 ? " parameter [" : " parameters [");
  out += numberText(numbers[0]);
  if (numbers.size() > 1) out += ", " + numberText(numbers[1]);
  if (numbers.size() > 2) out += ", ...";
  return out + "]";
}

// What an event step changed: ", the code, parameter 2", empty for nothing.
std::string changes(const EventLine& before, const EventLine& after) {
  // Each entry starts with ", " so that the caller can drop the first separator. Only indexes that
  // both parameter lists have are compared. With before [0, 5] and after [0, 6], the result is ",
  // parameter 2".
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

// Lists the calls in the order they are given, for example "  host routines: setHostString 5
// bytes, releaseHostString". A release shows no byte count, and the separator is a single blank
// before the first entry and ", " after it.
std::string routineCalls(const std::vector<RoutineCallSeen>& calls) {
  std::string out = "  host routines:";
  const char* separator = " ";
  for (const RoutineCallSeen& call : calls) {
    out += separator;
    out += routineName(call.routine);
    if (call.routine != simulation::HostRoutine::release) {
      out.append(" ").append(std::to_string(call.count)).append(" bytes");
    }
    separator = ", ";
  }
  return out + "\n";
}

// One record line as the transcript shows it, after "| ".
std::string recordLineText(std::string_view line, const TextDisplay& display) {
  // An empty line is shown as a bare "|" with no trailing blank.
  std::string out = "|";
  if (!line.empty()) out += ' ';
  display.appendEscaped(out, line, false);
  return out;
}

// How the record file's lines are shown, each "  |", a blank and the line in
// the script's escapes: what an 'expect record' step reads back.
std::string recordLinesText(std::string_view bytes, const TextDisplay& display) {
  // Empty bytes count as ending in a line end, so only a last line that truly lacks kLineEnd is
  // marked "(no line end)".
  const std::vector<std::string_view> lines = recordLines(bytes);
  const bool endsInLineEnd = bytes.empty() || bytes.ends_with(kLineEnd);
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out += "  " + recordLineText(lines[i], display);
    if (i + 1 == lines.size() && !endsInLineEnd) out += "   (no line end)";
    out += "\n";
  }
  return out;
}

// Where an expected record file first differs from the one written.
std::string recordDifference(std::string_view wanted, std::string_view got,
                             const TextDisplay& display) {
  const std::vector<std::string_view> wantedLines = recordLines(wanted);
  const std::vector<std::string_view> gotLines = recordLines(got);
  for (std::size_t i = 0; i < wantedLines.size() || i < gotLines.size(); ++i) {
    const std::string where = "record line " + std::to_string(i + 1) + ": ";
    if (i >= gotLines.size()) {
      return where + "wanted " + recordLineText(wantedLines[i], display) +
             ", but the record file ends before it";
    }
    if (i >= wantedLines.size()) {
      return where + "got " + recordLineText(gotLines[i], display) +
             ", but the expected record ends before it";
    }
    if (wantedLines[i] != gotLines[i]) {
      return where + "wanted " + recordLineText(wantedLines[i], display) + ", got " +
             recordLineText(gotLines[i], display);
    }
  }
  // Reached only when every line compares equal, so the files can differ only at the last line's
  // end.
  return "the last line's end";
}

}  // namespace

// Writes the script's text note first, then each warning as "path:line: remark", then a summary
// such as "a.txt: 12 steps, no bad line, 2 warning(s)". It flushes once at the end.
void Transcript::scriptChecked(const EventScript& script,
                               const std::vector<StepWarning>& warnings) {
  if (script.textNote) {
    out_ << fileLineMessage(script.path, script.textNote->line,
                            remarkLine(script.textNote->remark, display_))
         << "\n";
  }
  for (const StepWarning& warning : warnings) {
    out_ << script.path << ":" << warning.step->line() << ": "
         << remarkLine(warning.remark, display_) << "\n";
  }
  out_ << script.path << ": " << script.steps.size() << " steps, no bad line";
  if (!warnings.empty()) out_ << ", " << warnings.size() << " warning(s)";
  out_ << "\n";
  out_.flush();
}

void Transcript::scriptBegins(const EventScript& script, bool several) {
  // The script's name is a heading only when several scripts run.
  if (several) out_ << "script " << script.path << "\n";
  if (script.textNote) {
    out_ << "line " << script.textNote->line << ": "
         << remarkLine(script.textNote->remark, display_) << "\n";
  }
}

void Transcript::pluginLoaded(std::int32_t linkVersion, bool rulesKnown) {
  out_ << "plug-in loaded, linkVersion " << linkVersion << "\n";
  // Unknown rules are reported as an indented remark below the loaded line.
  if (!rulesKnown) remarks({remark("rules-unknown")});
  out_.flush();
}

// Written and flushed before the plug-in is called, so a crash during the callback still leaves
// this step's line in the output. Every kind except the event ends its line here.
void Transcript::stepBegins(const StepResult& result) {
  out_ << "line " << result.line << ": ";
  std::visit(Each{
                 [&](const TitleResult&) { out_ << "title screen\n"; },
                 [&](const CommentResult& comment) {
                   out_ << CommentResult::kName << " " << display_.quoted(comment.rawText) << "\n";
                 },
                 // The plug-in's answer follows on the same line.
                 [&](const EventResult& event) {
                   out_ << EventResult::kName << " " << lineText(event.before, display_);
                 },
                 [&](const ExitResult&) { out_ << ExitResult::kName << "\n"; },
                 [&](const FolderResult& folder) {
                   out_ << FolderResult::kName << " " << kRecordFolder
                        << (folder.present ? " present\n" : " missing\n");
                 },
                 [&](const ExpectLineResult& expect) {
                   out_ << kExpectWord << " " << lineText(expect.expected, display_) << "\n";
                 },
                 [&](const ExpectRecordResult& record) {
                   // Only announced here; the outcome comes later through recordChecked.
                   out_ << kindName(record) << ", checked once the plug-in is unloaded\n";
                 },
             },
             result.data);
  out_.flush();
}

// The first piece is indented and ends in a line end. The other two come from wording's
// crashErrors and endedProcessErrors for the same path and step.
CrashText Transcript::crashText(const std::string& path, const StepResult* step) const {
  // Written on a line of its own: after the line end an event step waits for.
  return {"  " + remarkLine(crashRemark(step), display_) + "\n",
          crashErrors(path, step),
          endedProcessErrors(path, step),
          {}};
}

// Writes the kind's own detail, then the step's remarks, then the predicted state when there is
// one, and flushes after all three.
void Transcript::stepEnds(const StepResult& result) {
  std::visit(Each{
                 [&](const CommentResult& comment) {
                   out_ << "  command " << display_.quoted(comment.command) << ", "
                        << commentTaken(comment, display_) << answer(comment.returned);
                 },
                 [&](const EventResult& event) {
                   out_ << answer(event.returned);
                   const std::string changed = changes(event.before, event.after);
                   if (changed.empty()) {
                     out_ << "  unchanged\n";
                   } else {
                     out_ << "  now " << lineText(event.after, display_) << "\n";
                     // substr(1) drops the leading comma from changes, which gives, for example, "
                     // changed the code, parameter 2".
                     out_ << "  changed" << changed.substr(1) << "\n";
                   }
                   // Written only when the plug-in called any host routine during the step.
                   if (!event.calls.empty()) out_ << routineCalls(event.calls);
                 },
                 [&](const ExpectLineResult& expect) {
                   if (expect.met) {
                     out_ << "  met\n";
                     // A met expectation skips the difference lines.
                     return;
                   }
                   out_ << "  not met: the line is " << lineText(expect.actual, display_) << "\n"
                        << "  first difference: "
                        << lineDifference(expect.expected, expect.actual, display_) << "\n";
                 },
                 // Nothing below the step's own line; each kind is named,
                 // so that a new one fails to compile until it is shown.
                 [](const TitleResult&) {},
                 [](const ExitResult&) {},
                 [](const FolderResult&) {},
                 [](const ExpectRecordResult&) {},
             },
             result.data);
  // Remarks come after the detail for every kind, including those that show no detail.
  remarks(result.remarks);
  // Only a result that carries a prediction gets the state line.
  if (result.state) out_ << "  state by the rules: " << stateText(*result.state, display_) << "\n";
  out_.flush();
}

void Transcript::stepStopped(const StepResult&, const std::string& why) {
  out_ << "  stopped: " << why << "\n";
  out_.flush();
}

void Transcript::scriptEnds(const std::vector<Remark>& endRemarks) {
  out_ << "end of script\n";
  remarks(endRemarks);
  out_.flush();
}

// Unlike most members here, it writes without flushing.
void Transcript::pluginUnloaded() {
  out_ << "plug-in unloaded\n";
}

// With no bytes the file is reported absent. Otherwise the summary gives the byte and line counts,
// for example "record file: 14 bytes, 2 lines, each line ending in CR LF", followed by each line.
void Transcript::recordFile(const std::optional<std::string>& bytes) {
  if (!bytes) {
    out_ << "no record file\n";
    return;
  }
  const std::size_t lines = recordLines(*bytes).size();
  out_ << "record file: " << bytes->size() << " bytes, " << lines << " lines";
  // The CR LF note appears only when there is at least one line.
  out_ << (lines == 0 ? "" : ", each line ending in CR LF") << "\n";
  out_ << recordLinesText(*bytes, display_);
}

void Transcript::recordChecked(const RecordChecked& check) {
  // kindName is given an ExpectRecordResult built from check.expected, so an absent expectation
  // picks the no-record name.
  out_ << kindName(ExpectRecordResult{check.expected}) << " of line " << check.line << ": ";
  if (check.met) {
    out_ << "met\n";
  } else if (!check.expected) {
    out_ << "not met: the plug-in wrote a record file\n";
  } else {
    // Lists the expected file, then where it first differs from the written one, or "there is no
    // record file" when none was written.
    out_ << "not met: expected this record file\n" << recordLinesText(*check.expected, display_);
    out_ << "  first difference: "
         << (check.actual ? recordDifference(*check.expected, *check.actual, display_)
                          : "there is no record file")
         << "\n";
  }
  out_.flush();
}

std::string Transcript::interruptedOutput() const {
  return std::string(kInterruptedLine);
}

// Writes each remark on its own indented line. An empty list writes nothing, and there is no
// flush, so callers flush.
void Transcript::remarks(const std::vector<Remark>& list) {
  for (const Remark& each : list) out_ << "  " << remarkLine(each, display_) << "\n";
}

}  // namespace quillmark::harness
