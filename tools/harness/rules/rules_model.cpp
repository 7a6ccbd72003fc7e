// The rules model's remarks and its prediction of the plug-in's state.
#include "tools/harness/rules/rules_model.h"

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
#include "tools/harness/platform/platform.h"

namespace quillmark::harness {
std::vector<Remark> RulesModel::comment(const char* rawText, const CommentData& data) {
  std::vector<Remark> remarks;
  const CommentCommand* command = findCommentCommand(data);
  const bool wasArmed = state_.overwriteArmed;
  const bool wasRecording = state_.recording;
  handleComment(state_, rawText, data, [](auto&& step) { step(); });
  if (command != nullptr && command->name == kOverwriteNextName && wasArmed) {
    remarks.push_back(remark("overwrite-already-armed"));
  }
  if (state_.recording || (command != nullptr && command->name == kStopRecordName)) {
    recordingStoppedAt_.reset();  // the script says again what it wants recorded
  }
  if (!wasRecording && nextRecordStep(state_) == RecordStep::closedForGood) {
    remarks.push_back(remark("recording-after-exit"));
    closedForGoodSaid_ = true;
  }
  return remarks;
}

std::vector<Remark> RulesModel::event(const EventLine& line, bool recordFolderPresent) {
  std::vector<Remark> remarks;
  recordingWarnings(recordFolderPresent, remarks);
  const auto count = static_cast<std::int32_t>(line.parameters.size());
  const OverwritePlan plan = planOverwrite(state_, line.code, count);
  if (plan.kind == OverwriteKind::notArmed) return remarks;
  if (plan.kind == OverwriteKind::passedOver) {
    remarks.push_back(remark("overwrite-passed-over", {std::to_string(line.code)}));
    return remarks;
  }
  if (!plan.writesText && plan.overrides.empty()) {
    remarks.push_back(remark("overwrite-spent-empty"));
  }
  // Every value that lands on a parameter, in the order they are written.
  std::map<std::int32_t, std::vector<std::int32_t>> landed;
  for (const ParamOverride& queued : plan.overrides) {
    if (plan.lands(queued)) {
      landed[queued.index].push_back(queued.value);
    } else {
      remarks.push_back(remark(
          "value-dropped",
          {std::to_string(queued.value), std::to_string(queued.index), std::to_string(count)}));
    }
  }
  for (const auto& [index, values] : landed) {
    if (values.size() < 2) continue;
    std::string written;
    for (const std::int32_t value : values) {
      written += (written.empty() ? "" : ", then ") + std::to_string(value);
    }
    remarks.push_back(remark("parameter-written-twice", {std::to_string(index), written}));
  }
  settleOverwrite(plan, state_);  // asked only of a plan that applies
  return remarks;
}

void RulesModel::recordingWarnings(bool recordFolderPresent, std::vector<Remark>& remarks) {
  if (recordingStoppedAt_) {
    remarks.push_back(
        remark("title-screen-stopped-recording", {std::to_string(*recordingStoppedAt_)}));
    recordingStoppedAt_.reset();
  }
  const RecordStep next = nextRecordStep(state_);
  if (next == RecordStep::closedForGood && !closedForGoodSaid_) {
    remarks.push_back(remark("line-after-exit-not-recorded"));
    closedForGoodSaid_ = true;
  }
  if (next != RecordStep::opens) return;
  if (recordFolderPresent) {
    // The plug-in opens the record file at this line and keeps it open: so
    // does the model's copy, on the null device.
    state_.recordFile.open(kNullDevice);
    folderMissingSaid_ = false;
  } else if (!folderMissingSaid_) {
    remarks.push_back(remark("record-folder-missing", {kRecordFolder}));
    folderMissingSaid_ = true;
  }
}

void RulesModel::recorded(const ScriptLine& line) {
  // Only into the model's file on the null device: a closed one would be
  // opened at the plug-in's path.
  if (state_.recordFile.isOpen()) recordLine(state_, line);
}

std::int64_t RulesModel::recordedBytes() const {
  return state_.recordFile.isOpen() ? recordFilePosition(state_.recordFile) : recordedAtClose_;
}

void RulesModel::exit() {
  exited_ = true;
  recordingStoppedAt_.reset();  // no line after exit is recorded, whatever the script says
  if (state_.recordFile.isOpen()) recordedAtClose_ = recordFilePosition(state_.recordFile);
  state_.recordFile.closeForGood();
}

std::vector<Remark> RulesModel::titleScreen(std::size_t line) {
  const bool textPending = state_.textPending;
  const std::string text = state_.pendingText;
  const bool armed = state_.overwriteArmed;
  const bool recording = state_.recording;
  titleReset(state_);
  std::vector<RemarkValue> dropped;
  if (textPending && !state_.textPending) {
    dropped.push_back("the pending text ");
    dropped.back() += AuthorText{text};
  }
  if (armed && !state_.overwriteArmed) dropped.push_back("the armed overwrite");
  // Recording dropped is said at the first line that goes unrecorded for it,
  // if the script does not start it again before; after exit no line is
  // recorded whatever the script says, so the title screen is no reason.
  if (recording && !state_.recording && !exited_) recordingStoppedAt_ = line;
  std::vector<Remark> remarks;
  if (dropped.empty()) return remarks;
  RemarkValue said("");
  for (std::size_t i = 0; i < dropped.size(); ++i) {
    if (i > 0) said += i + 1 == dropped.size() ? " and " : ", ";
    said += dropped[i];
  }
  std::string stay;
  if (!state_.pendingParams.empty()) {
    stay = "; the " + std::to_string(state_.pendingParams.size()) + " queued value(s) stay";
  }
  remarks.push_back(remark("title-screen-drops", {said, stay}));
  return remarks;
}

std::vector<Remark> RulesModel::endRemarks() const {
  std::vector<Remark> remarks;
  const std::string values = std::to_string(state_.pendingParams.size());
  if (state_.overwriteArmed) {
    remarks.push_back(remark("overwrite-left-armed"));
    if (state_.textPending) {
      remarks.push_back(remark("text-left-pending", {AuthorText{state_.pendingText}}));
    }
    if (!state_.pendingParams.empty()) remarks.push_back(remark("values-left-pending", {values}));
  } else {
    if (state_.textPending) {
      remarks.push_back(remark("text-never-armed", {AuthorText{state_.pendingText}}));
    }
    if (!state_.pendingParams.empty()) remarks.push_back(remark("values-never-armed", {values}));
  }
  if (state_.recording && !exited_) remarks.push_back(remark("recording-left-on"));
  return remarks;
}

PredictedState RulesModel::predicted() const {
  PredictedState predicted;
  if (state_.textPending) predicted.text = state_.pendingText;
  for (const ParamOverride& queued : state_.pendingParams) {
    predicted.values.emplace_back(queued.index, queued.value);
  }
  predicted.armed = state_.overwriteArmed;
  predicted.recording = state_.recording;
  predicted.index = state_.nextIndex;
  return predicted;
}

}  // namespace quillmark::harness
