// The rules model's remarks and its prediction of the plug-in's state.
#include "tools/harness/rules_model.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>

#include "engine/callbacks.h"
#include "engine/comment_commands.h"
#include "engine/for_checks.h"
#include "engine/overwrite.h"
#include "engine/recorder.h"
#include "host/record_path.h"
#include "tools/harness/null_device.h"

namespace quillmark::harness {
namespace {

// How much of the pending text and queue the state line shows.
constexpr std::size_t kShownTextBytes = 40;
// stateText lists at most this many queued values: with 11 queued it shows the first 8, then "...
// (11 values)".
constexpr std::size_t kShownValues = 8;

}  // namespace

// Recording is read before the comment is handled, so the closed-for-good warning is given only
// when this comment switched recording on after exit had closed the record file.
// closedForGoodSaid_ then keeps recordingWarnings from repeating it on the next event line.
std::vector<Remark> RulesModel::comment(const char* rawText, const CommentData& data) {
  std::vector<Remark> remarks;
  const bool wasRecording = state_.recording;
  // Each step handleComment hands over is run at once, in the order given.
  handleComment(state_, rawText, data, [](auto&& step) { step(); });
  if (!wasRecording && nextRecordStep(state_) == RecordStep::closedForGood) {
    remarks.push_back({RemarkKind::warning,
                       "recording is switched on after exit: the plug-in closed the record "
                       "file for good at exit, so nothing more is recorded"});
    closedForGoodSaid_ = true;
  }
  return remarks;
}

// The recording warnings come first, since they may open the model's record file for this line.
// The overwrite plan is then worked out from the line's code and its count of numeric parameters.
// A passed-over code returns before settleOverwrite, so the state stays armed for a later line.
std::vector<Remark> RulesModel::event(const EventLine& line, bool recordFolderPresent) {
  std::vector<Remark> remarks;
  recordingWarnings(recordFolderPresent, remarks);
  const auto count = static_cast<std::int32_t>(line.parameters.size());
  const OverwritePlan plan = planOverwrite(state_, line.code, count);
  if (plan.kind == OverwriteKind::notArmed) return remarks;
  if (plan.kind == OverwriteKind::passedOver) {
    remarks.push_back({RemarkKind::note, "code " + std::to_string(line.code) +
                                             " is passed over; the overwrite stays armed for a "
                                             "later line"});
    return remarks;
  }
  // The armed overwrite is still spent here; only the warning marks that it carried neither text
  // nor values.
  if (!plan.writesText && plan.overrides.empty()) {
    remarks.push_back({RemarkKind::warning,
                       "the armed overwrite is spent on this line with nothing to write: no "
                       "text or values were collected for it"});
  }
  // Every value that lands on a parameter, in the order they are written.
  std::map<std::int32_t, std::vector<std::int32_t>> landed;
  // plan.lands decides whether a queued value reaches one of the line's count parameters; those
  // that do not are dropped and reported with the count.
  for (const ParamOverride& queued : plan.overrides) {
    if (plan.lands(queued)) {
      landed[queued.index].push_back(queued.value);
    } else {
      remarks.push_back({RemarkKind::warning,
                         "the value " + std::to_string(queued.value) + " queued for parameter " +
                             std::to_string(queued.index) + " was dropped: the line has " +
                             std::to_string(count) + " numeric parameter(s)"});
    }
  }
  // The map walks parameter indices in ascending order and notes only those given two or more
  // values: 3 then 7 for parameter 1 reads "parameter 1 gets 3, then 7: the last value queued for
  // it stays".
  for (const auto& [index, values] : landed) {
    if (values.size() < 2) continue;
    std::string written;
    for (const std::int32_t value : values) {
      written += (written.empty() ? "" : ", then ") + std::to_string(value);
    }
    remarks.push_back({RemarkKind::note, "parameter " + std::to_string(index) + " gets " + written +
                                             ": the last value queued for it stays"});
  }
  // The state changes only after every remark is built, because the plan and its remarks were
  // worked out from the state as it was before this line.
  settleOverwrite(plan, state_);
  return remarks;
}

// Each warning is given once per stretch: closedForGoodSaid_ is shared with comment(), and
// folderMissingSaid_ is cleared when the file opens, so a missing folder at a later opening is
// reported again.
void RulesModel::recordingWarnings(bool recordFolderPresent, std::vector<Remark>& remarks) {
  const RecordStep next = nextRecordStep(state_);
  if (next == RecordStep::closedForGood && !closedForGoodSaid_) {
    remarks.push_back({RemarkKind::warning,
                       "this line is not recorded: recording is on, but the plug-in closed the "
                       "record file for good at exit, so no line after exit is recorded"});
    closedForGoodSaid_ = true;
  }
  // Only the step that opens the record file depends on whether the folder exists.
  if (next != RecordStep::opens) return;
  if (recordFolderPresent) {
    // The plug-in opens the record file at this line and keeps it open: so
    // does the model's copy, on the null device.
    state_.recordFile.open(kNullDevice);
    folderMissingSaid_ = false;
  } else if (!folderMissingSaid_) {
    remarks.push_back({RemarkKind::warning,
                       std::string("recording is on, but the folder ") + kRecordFolder +
                           " is missing: this line and those after it are not recorded until "
                           "it exists (the plug-in never creates it)"});
    folderMissingSaid_ = true;
  }
}

void RulesModel::recorded(const ScriptLine& line) {
  // Only into the model's file on the null device: a closed one would be
  // opened at the plug-in's path.
  if (state_.recordFile.isOpen()) recordLine(state_, line);
}

// While the file is open this is its current position; after exit it is the position exit() saved.
// runEventScript compares it with the record file's size.
std::int64_t RulesModel::recordedBytes() const {
  return state_.recordFile.isOpen() ? recordFilePosition(state_.recordFile) : recordedAtClose_;
}

// The position is saved before closeForGood, because once the file is closed recordedBytes can no
// longer read it. The later closed-for-good warnings follow from this close.
void RulesModel::exit() {
  exited_ = true;
  if (state_.recordFile.isOpen()) recordedAtClose_ = recordFilePosition(state_.recordFile);
  state_.recordFile.closeForGood();
}

// Text, armed and recording are copied before titleReset and compared after it, so only what the
// reset actually cleared is named. The text is copied by value because the reset may empty it.
std::vector<Remark> RulesModel::titleScreen() {
  const bool textPending = state_.textPending;
  const std::string text = state_.pendingText;
  const bool armed = state_.overwriteArmed;
  const bool recording = state_.recording;
  titleReset(state_);
  std::vector<std::string> dropped;
  if (textPending && !state_.textPending)
    dropped.push_back("the pending text " + display_.quoted(text));
  if (armed && !state_.overwriteArmed) dropped.push_back("the armed overwrite");
  if (recording && !state_.recording) dropped.push_back("recording");
  std::vector<Remark> remarks;
  if (dropped.empty()) return remarks;
  std::string said = "the title screen drops ";
  for (std::size_t i = 0; i < dropped.size(); ++i) {
    // The names are joined in order: three give "a, b and c", two give "a and b".
    if (i > 0) said += i + 1 == dropped.size() ? " and " : ", ";
    said += dropped[i];
  }
  if (!state_.pendingParams.empty()) {
    said += "; the " + std::to_string(state_.pendingParams.size()) + " queued value(s) stay";
  }
  remarks.push_back({RemarkKind::warning, said});
  return remarks;
}

// An armed overwrite lists what it still carries. Without one, collected text or values are
// reported as never armed. The recording warning is given only when no exit came.
std::vector<Remark> RulesModel::endRemarks() const {
  std::vector<Remark> remarks;
  const auto warn = [&](std::string text) {
    remarks.push_back({RemarkKind::warning, std::move(text)});
  };
  if (state_.overwriteArmed) {
    warn("the overwrite is still armed");
    if (state_.textPending)
      warn("the text " + display_.quoted(state_.pendingText) + " is still pending");
    if (!state_.pendingParams.empty()) {
      warn(std::to_string(state_.pendingParams.size()) + " queued value(s) still pending");
    }
  } else {
    if (state_.textPending) {
      warn("the text " + display_.quoted(state_.pendingText) +
           " was collected but never armed: no quillmark_overwrite_next came after it");
    }
    if (!state_.pendingParams.empty()) {
      warn(std::to_string(state_.pendingParams.size()) +
           " queued value(s) were collected but never armed: no quillmark_overwrite_next came "
           "after them");
    }
  }
  if (state_.recording && !exited_) warn("recording is still on, and the script has no exit");
  return remarks;
}

// Each piece starts with ", " and the first two characters are cut at the end. With text "hi"
// armed at index 3, the line reads text "hi", armed, index 3; with nothing collected it reads
// nothing pending, index 3.
std::string RulesModel::stateText() const {
  std::string out;
  if (state_.textPending) {
    const std::string_view text = state_.pendingText;
    // Text longer than 40 bytes shows its first 40, then its full size in bytes.
    out += ", text " + display_.quoted(text.substr(0, kShownTextBytes));
    if (text.size() > kShownTextBytes) out += "... (" + std::to_string(text.size()) + " bytes)";
  }
  if (!state_.pendingParams.empty()) {
    out += ", values";
    const std::size_t shown = std::min(state_.pendingParams.size(), kShownValues);
    for (std::size_t i = 0; i < shown; ++i) {
      const ParamOverride& queued = state_.pendingParams[i];
      out += " [" + std::to_string(queued.index) + "]=" + std::to_string(queued.value);
    }
    if (shown < state_.pendingParams.size()) {
      out += " ... (" + std::to_string(state_.pendingParams.size()) + " values)";
    }
  }
  if (out.empty()) out = ", nothing pending";
  if (state_.overwriteArmed) out += ", armed";
  if (state_.recording) out += ", recording";
  out += ", index " + std::to_string(state_.nextIndex);
  return out.substr(2);
}

}  // namespace quillmark::harness
