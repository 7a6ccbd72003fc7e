// The state by the rules: what the plug-in holds between callbacks, predicted
// for the script's author. The engine's own code runs on a state of the
// model's own beside the plug-in (the overwrite asked for its plan, the
// recorder for its next step), so the transcript can show the state the
// plug-in's rules give after each step, and warn where a script likely does
// not do what its author meant. It reads nothing from the plug-in, and never
// changes what the plug-in is given or what runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/plugin_state.h"
#include "host/structures.h"
#include "tools/harness/read/event_line.h"
#include "tools/harness/remarks/remark.h"

namespace quillmark::harness {

// The predicted state, as data for the sinks to show.
struct PredictedState {
  std::optional<std::string> text;  // the pending text's bytes, when one is pending
  std::vector<std::pair<std::int32_t, std::int32_t>> values;  // queued (index, value)
  bool armed = false;
  bool recording = false;
  std::int32_t index = 0;  // the next parameter's index

  bool operator==(const PredictedState&) const = default;
};

class RulesModel {
 public:
  RulesModel() = default;

  // After the plug-in got the comment: the command, if any, on the model's
  // state, and what the change means that an author may not expect.
  // REQUIRES: rawText and data are what the plug-in got.
  std::vector<Remark> comment(const char* rawText, const CommentData& data);

  // Before the plug-in gets the line: what the armed overwrite and the
  // recorder will do with it that an author may not expect (passed over,
  // values dropped or written twice, nothing to write, not recorded); then the
  // same on the model's state. recordFolderPresent: whether the record file's
  // folder exists now.
  std::vector<Remark> event(const EventLine& line, bool recordFolderPresent);

  // After the plug-in got the line: the line as the plug-in left it recorded
  // on the model's state too, as the plug-in records it, so that the model
  // knows how many bytes the plug-in handed to its record file.
  void recorded(const ScriptLine& line);

  // The bytes the plug-in was handed to record since it opened its record
  // file (kept after it closed it); -1 when it never opened it.
  std::int64_t recordedBytes() const;

  // The title screen's reset on the script's line, and what it dropped.
  std::vector<Remark> titleScreen(std::size_t line);
  void exit();

  // What is left at the end of the script that an author may have forgotten.
  std::vector<Remark> endRemarks() const;

  // The predicted state.
  PredictedState predicted() const;

 private:
  void recordingWarnings(bool recordFolderPresent, std::vector<Remark>& remarks);

  PluginState state_;
  bool exited_ = false;
  bool folderMissingSaid_ = false;  // since the folder was last seen
  bool closedForGoodSaid_ = false;  // that nothing after exit is recorded
  std::int64_t recordedAtClose_ = -1;
  // The line of the title screen that stopped recording, until recording is
  // started or stopped again or a line goes unrecorded for it.
  std::optional<std::size_t> recordingStoppedAt_;
};

}  // namespace quillmark::harness
