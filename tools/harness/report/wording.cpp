// The words both sinks share.
#include "tools/harness/report/wording.h"

#include <algorithm>

#include "tools/harness/run/runner.h"

namespace quillmark::harness {
namespace {

// How many bytes on each side of a difference a string shows.
constexpr std::size_t kContextBytes = 8;

// The bytes of text around byte at, in quotes and escapes; "..." where cut,
// and never inside a character.
std::string around(std::string_view text, std::size_t at, const TextDisplay& display) {
  // The window runs kContextBytes on each side of at, clamped at 0 on the left, and cutBefore and
  // cutAfter then move its ends so no character is split. For at 20, the window starts as 12 to 28
  // before adjusting. Each end that cuts text off is shown as "...".
  const std::size_t from = display.cutBefore(text, at > kContextBytes ? at - kContextBytes : 0);
  const std::size_t to = display.cutAfter(text, at + kContextBytes);
  std::string out = "\"";
  if (from > 0) out += "...";
  display.appendEscaped(out, text.substr(from, to - from), true);
  if (to < text.size()) out += "...";
  out += '"';
  // Happens when one text is a prefix of the other, because the mismatch then falls at the shorter
  // text's end.
  if (at >= text.size()) out += " (ends before that byte)";
  return out;
}

// How much of the pending text and queue the state line shows.
constexpr std::size_t kShownTextBytes = 40;
// Values past this count are summarised by their total.
constexpr std::size_t kShownValues = 8;

}  // namespace

std::string_view kindName(const StepData& data) {
  return std::visit(Each{
                        [](const ExpectRecordResult& record) {
                          // An expect record step is named for whether it carries expected bytes;
                          // without them it takes the no-record name.
                          return record.expected ? ExpectRecordResult::kName
                                                 : ExpectRecordResult::kNoRecordName;
                        },
                        // Every other kind by its one name: a kind without one fails to compile.
                        []<typename Kind>(const Kind&) { return Kind::kName; },
                    },
                    data);
}

// Four kinds call a plug-in callback, and the harness's own three steps return none.
std::optional<std::string_view> callbackName(const StepData& data) {
  return std::visit(
      Each{
          [](const TitleResult&) { return std::optional<std::string_view>("onInitTitleScreen"); },
          [](const CommentResult&) { return std::optional<std::string_view>("onComment"); },
          [](const EventResult&) { return std::optional<std::string_view>("onEventCommand"); },
          [](const ExitResult&) { return std::optional<std::string_view>("onExit"); },
          // Steps of the harness's own, no callback: each named, so that a
          // new kind must say whether it calls one.
          [](const FolderResult&) { return std::optional<std::string_view>(); },
          [](const ExpectLineResult&) { return std::optional<std::string_view>(); },
          [](const ExpectRecordResult&) { return std::optional<std::string_view>(); },
      },
      data);
}

std::string_view routineName(simulation::HostRoutine routine) {
  // Any routine other than release is named setHostString.
  return routine == simulation::HostRoutine::release ? "releaseHostString" : "setHostString";
}

std::string lineText(const EventLine& line, const TextDisplay& display) {
  // Code 101 with text Hi and parameters 0 and 5 gives "101 \"Hi\" [0, 5]".
  std::string out = std::to_string(line.code) + " " + display.quoted(line.text) + " [";
  for (std::size_t i = 0; i < line.parameters.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(line.parameters[i]);
  }
  return out + "]";
}

// Every piece is built with a leading ", ", and the final substr(2) drops the first one. The index
// piece is always added, so the string is never shorter than that. With no text, one queued value
// (5, 10), armed, and index 6, the result is "values [5]=10, armed, index 6".
std::string stateText(const PredictedState& state, const TextDisplay& display) {
  std::string out;
  if (state.text) {
    const std::string_view text = *state.text;
    // The text is cut at a character boundary no later than kShownTextBytes. Its full size is
    // added only when it is longer than that.
    out += ", text " + display.quoted(text.substr(0, display.cutBefore(text, kShownTextBytes)));
    if (text.size() > kShownTextBytes) out += "... (" + std::to_string(text.size()) + " bytes)";
  }
  if (!state.values.empty()) {
    out += ", values";
    const std::size_t shown = std::min(state.values.size(), kShownValues);
    for (std::size_t i = 0; i < shown; ++i) {
      const auto& [index, value] = state.values[i];
      out += " [" + std::to_string(index) + "]=" + std::to_string(value);
    }
    if (shown < state.values.size()) {
      out += " ... (" + std::to_string(state.values.size()) + " values)";
    }
  }
  // "nothing pending" stands in only when there is neither text nor a queued value.
  if (out.empty()) out = ", nothing pending";
  if (state.armed) out += ", armed";
  if (state.recording) out += ", recording";
  out += ", index " + std::to_string(state.index);
  return out.substr(2);
}

Remark crashRemark(const StepResult* step) {
  if (step == nullptr) return remark("plugin-crashed-unloading");
  // Without a step, the remark is the unloading crash. Otherwise it names the step's callback,
  // which is empty for a step that calls none.
  return remark("plugin-crashed", {callbackName(step->data).value_or("")});
}

std::string crashErrors(const std::string& path, const StepResult* step) {
  if (step == nullptr)
    return "quillmark-host: " + path + ": " + remarkMessage(crashRemark(step), TextDisplay()) +
           "\n";
  // Errors use a default TextDisplay rather than the sink's. With a step, the line number follows
  // the path, and a second line gives kStoppedThere.
  return "quillmark-host: " + path + ":" + std::to_string(step->line) + ": " +
         remarkMessage(crashRemark(step), TextDisplay()) +
         "\nquillmark-host: " + std::string(kStoppedThere) + "\n";
}

// Where an expected line first differs from the line that came.
std::string lineDifference(const EventLine& wanted, const EventLine& got,
                           const TextDisplay& display) {
  // Checks in order the code, the string parameter, the parameter count, and then each parameter,
  // and the first difference found is the one reported.
  if (wanted.code != got.code) {
    return "the code: wanted " + std::to_string(wanted.code) + ", got " + std::to_string(got.code);
  }
  if (wanted.text != got.text) {
    // The four-iterator mismatch stops at the shorter text's end. For "abc" against "abd", at is 2
    // and the text reports byte 3.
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
  // Reached only when the two lines are equal in every checked field.
  return "none";
}

std::string endedProcessErrors(const std::string& path, const StepResult* step) {
  // An error of the run, not a remark: the transcript says the plug-in
  // crashed, as it ends the same way.
  constexpr std::string_view kGameWouldClose =
      ", which a plug-in must never do: the game would close";
  if (step == nullptr) {
    return "quillmark-host: " + path + ": the plug-in ended the process while it was unloaded" +
           std::string(kGameWouldClose) + "\n";
  }
  // Same shape as crashErrors, with the callback's name put into the sentence; it is empty for a
  // step that calls none.
  return "quillmark-host: " + path + ":" + std::to_string(step->line) +
         ": the plug-in ended the process in " +
         std::string(callbackName(step->data).value_or("")) + std::string(kGameWouldClose) +
         "\nquillmark-host: " + std::string(kStoppedThere) + "\n";
}

}  // namespace quillmark::harness
